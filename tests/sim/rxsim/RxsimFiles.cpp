// The receiver's file memory: the regular files of the directory given with --files, in
// name order, are the receiver's file table. Each file's end time is its modification time
// (the PC clock read as GPS time, as Tolvamir reads it) and its start time an hour before,
// unless the side file DIR/.rxsim-times says otherwise with lines
//   NAME START_WEEK START_SECONDS END_WEEK END_SECONDS [active]
// Answers the FIF pages, GIS (memory consistent with the files), FRM (ring-buffer mode),
// the deletes "$PKLBS,FIL,D,n" (n a table position, 999 all, 888 the non-U-files) and the
// close "$PKLBS,FIL,C" with ACK. Options: --ring. Commands: ring on|off, busy N (the next N
// FIL commands answer BUSY), active NAME.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/rxsim/Rxsim.h"

namespace rxsim {
namespace {

struct FileEntry {
  std::string name;
  long long size = 0;
  int startWeek = 0;
  double startSow = 0;
  int endWeek = 0;
  double endSow = 0;
  bool active = false;
};

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The PC's local clock at t taken as GPS time.
void LocalAsGps(std::time_t t, int& week, double& sow) {
  const plat::CalendarTime c = plat::LocalTimeOf(t);
  const long long days = DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) -
                         DaysFromCivil(1980, 1, 6);
  week = static_cast<int>(days / 7);
  sow = static_cast<double>(days % 7) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

std::string TimeField(int week, double sow) {
  const long s = static_cast<long>(sow);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%01ld%02ld%02ld%02ld", week, s / 86400 + 1, (s % 86400) / 3600,
                (s % 3600) / 60, s % 60);
  return buf;
}

bool IsUFile(const std::string& n) { return !n.empty() && (n[0] == 'U' || n[0] == 'u'); }

class FilesModule final : public Module {
 public:
  bool OnOption(const std::string& opt, const std::function<std::string()>&) override {
    if (opt == "--ring") {
      ring_ = true;
      return true;
    }
    return false;
  }

  bool OnCommand(Receiver&, const std::string& cmd, std::istream& in) override {
    if (cmd == "ring") {
      std::string v;
      in >> v;
      ring_ = v == "on";
      return true;
    }
    if (cmd == "busy") {
      in >> busy_;
      return true;
    }
    if (cmd == "active") {
      std::string n;
      in >> n;
      activeOverride_[n] = true;
      return true;
    }
    return false;
  }

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t now) override {
    const std::string& dir = rx.config().filesDir;
    if (dir.empty()) return false;
    if (s.query && s.code == "FIF") {
      Fif(rx, s, now);
      return true;
    }
    if (s.query && s.code == "GIS") {
      long long used = 0;
      for (const FileEntry& f : List(dir)) used += ((std::max(0LL, f.size - 464) + 503) / 504 + 1) * 512;
      const long long total = 8388608, fsTable = 29184;
      rx.Reply("GIS", GisSentence(rx.config(), static_cast<long>(total),
                                  static_cast<long>(total - fsTable - 512 - used)),
               now);
      return true;
    }
    if (s.query && s.code == "FRM") {
      rx.Reply("FRM", ring_ ? "$PKLBR,FRM,Y" : "$PKLBR,FRM,N", now);
      return true;
    }
    if (!s.query && s.code == "FIL" && s.fields.size() >= 3 && (s.fields[2] == "D" || s.fields[2] == "C")) {
      if (busy_ > 0) {
        --busy_;
        rx.Reply("FIL", "$PKLBR,FIL,BUSY", now);
        return true;
      }
      if (s.fields[2] == "C") {
        Close(dir);
      } else if (s.fields.size() >= 4) {
        Delete(dir, std::atoi(s.fields[3].c_str()));
      }
      rx.Ack(now);
      return true;
    }
    return false;
  }

 private:
  std::vector<FileEntry> List(const std::string& dir) {
    std::vector<FileEntry> files;
    std::map<std::string, FileEntry> side;
    std::ifstream in(dir + "/.rxsim-times");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      FileEntry e;
      std::string flag;
      if (ls >> e.name >> e.startWeek >> e.startSow >> e.endWeek >> e.endSow) {
        ls >> flag;
        e.active = flag == "active";
        side[e.name] = e;
      }
    }
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* de = ::readdir(d)) {
        const std::string n = de->d_name;
        if (n.empty() || n[0] == '.') continue;
        struct stat st {};
        if (::stat((dir + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        FileEntry e;
        auto it = side.find(n);
        if (it != side.end()) {
          e = it->second;
        } else {
          e.name = n;
          LocalAsGps(st.st_mtime, e.endWeek, e.endSow);
          e.startWeek = e.endWeek;
          e.startSow = e.endSow - 3600;
          if (e.startSow < 0) {
            e.startSow += 604800;
            --e.startWeek;
          }
        }
        e.size = st.st_size;
        if (activeOverride_.count(n)) e.active = activeOverride_[n];
        files.push_back(e);
      }
      ::closedir(d);
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    if (files.size() > 100) files.resize(100);
    return files;
  }

  void Fif(Receiver& rx, const Sentence& s, std::int64_t now) {
    const std::vector<FileEntry> files = List(rx.config().filesDir);
    int first = s.fields.size() >= 3 ? std::atoi(s.fields[2].c_str()) : 0;
    if (first < 0) first = 0;
    const int total = static_cast<int>(files.size());
    const int count = std::max(0, std::min(10, total - first));
    std::string r = "$PKLBR,FIF," + std::to_string(first) + "," + std::to_string(total) + "," +
                    std::to_string(count);
    for (int i = first; i < first + count; ++i) {
      const FileEntry& f = files[static_cast<std::size_t>(i)];
      r += "," + std::to_string(i) + "," + f.name + "," + TimeField(f.startWeek, f.startSow) + "," +
           TimeField(f.endWeek, f.endSow) + "," + std::to_string((f.size + 1023) / 1024) + "," +
           (f.active ? "1" : "0");
    }
    rx.Reply("FIF", r, now);
  }

  void Delete(const std::string& dir, int n) {
    const std::vector<FileEntry> files = List(dir);
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
      const FileEntry& f = files[static_cast<std::size_t>(i)];
      const bool take = n == 999 ? true : n == 888 ? !IsUFile(f.name) : i == n;
      if (take && !f.active) ::unlink((dir + "/" + f.name).c_str());
    }
  }

  void Close(const std::string& dir) {
    for (const FileEntry& f : List(dir))
      if (f.active) activeOverride_[f.name] = false;
  }

  bool ring_ = false;
  int busy_ = 0;
  std::map<std::string, bool> activeOverride_;
};

}  // namespace

std::unique_ptr<Module> MakeFilesModule() { return std::make_unique<FilesModule>(); }

}  // namespace rxsim
