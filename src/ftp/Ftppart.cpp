#include "ftp/Ftppart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A process is named by its id and its start time (clock ticks after boot), so that a
// record is never taken for a live copy's because the id came round again.
std::string StartTime(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return {};
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream in(line.substr(close + 1));
  std::string field;
  // The start time is the 22nd field; the fields after the name begin with the 3rd.
  for (int i = 3; i <= 22; ++i)
    if (!(in >> field)) return {};
  return field;
}

std::string Owner(long pid) { return std::to_string(pid) + "." + StartTime(pid); }

// The owner part of a record's name ("pid.start.n"); empty for other files.
std::string OwnerOf(const std::string& file, long& pid) {
  const auto a = file.find('.');
  const auto b = a == std::string::npos ? a : file.find('.', a + 1);
  if (a == std::string::npos || b == std::string::npos || a == 0) return {};
  char* end = nullptr;
  pid = std::strtol(file.c_str(), &end, 10);
  if (end != file.c_str() + a || pid <= 0) return {};
  return file.substr(0, b);
}

bool SafeText(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool WriteSynced(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

void SyncDir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool Parse(const fs::path& file, FtpPartialRec& r) {
  std::ifstream f(file);
  std::string line;
  bool named = false;
  while (std::getline(f, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "HOST") r.host = v;
    else if (k == "PORT") r.port = std::atoi(v.c_str());
    else if (k == "USER") r.user = v;
    else if (k == "DIR") r.dir = v;
    else if (k == "NAME") r.name = v, named = true;
    else if (k == "SIZEBEFORE") r.sizeBefore = std::strtoll(v.c_str(), nullptr, 10);
    else if (k == "WHOLE") r.whole = std::strtoll(v.c_str(), nullptr, 10);
    else if (k == "ASCII") r.ascii = v == "Yes";
  }
  return named && !r.name.empty() && r.name.find('/') == std::string::npos && SafeText(r.name) && SafeText(r.dir);
}

}  // namespace

const std::string& C_FtpPartials::Me() {
  static const std::string me = Owner(static_cast<long>(::getpid()));
  return me;
}

std::string C_FtpPartials::NewName() { return Me() + "." + std::to_string(next_++); }

std::string C_FtpPartials::Add(const FtpPartialRec& r) {
  if (!SafeText(r.host) || !SafeText(r.user) || !SafeText(r.dir) || !SafeText(r.name)) return {};
  std::lock_guard<std::mutex> l(m_);
  std::error_code ec;
  fs::create_directories(dir_, ec);
  ::chmod(dir_.c_str(), 0700);
  const std::string name = NewName();
  const fs::path tmp = dir_ / ("." + name), file = dir_ / name;
  const std::string text = "HOST=" + r.host + "\nPORT=" + std::to_string(r.port) + "\nUSER=" + r.user +
                           "\nDIR=" + r.dir + "\nNAME=" + r.name + "\nSIZEBEFORE=" + std::to_string(r.sizeBefore) +
                           "\nWHOLE=" + std::to_string(r.whole) + "\nASCII=" + (r.ascii ? "Yes" : "No") + "\n";
  if (!WriteSynced(tmp, text) || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return {};
  }
  SyncDir(dir_);
  held_.insert(file.string());
  return file.string();
}

void C_FtpPartials::Remove(const std::string& entry) {
  if (entry.empty()) return;
  std::lock_guard<std::mutex> l(m_);
  held_.erase(entry);
  if (::unlink(entry.c_str()) == 0) SyncDir(dir_);
}

void C_FtpPartials::Release(const std::string& entry) {
  std::lock_guard<std::mutex> l(m_);
  held_.erase(entry);
}

std::vector<FtpPartialRec> C_FtpPartials::ClaimOrphans(const std::string& host, int port, const std::string& user) {
  std::vector<FtpPartialRec> out;
  std::lock_guard<std::mutex> l(m_);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec)) {
    const std::string file = e.path().filename().string();
    long pid = 0;
    const std::string owner = OwnerOf(file, pid);
    if (owner.empty() || !e.is_regular_file(ec)) continue;
    const bool own = owner == Me();
    if (own ? held_.count(e.path().string()) != 0 : Owner(pid) == owner) continue;  // in use, or its copy lives
    FtpPartialRec r;
    if (!Parse(e.path(), r)) continue;
    if (r.host != host || r.port != port || r.user != user) continue;
    fs::path mine = e.path();
    if (!own) {
      // Taken over by renaming it to a name of this copy: only one copy can.
      mine = dir_ / NewName();
      if (::rename(e.path().c_str(), mine.c_str()) != 0) continue;
    }
    r.entry = mine.string();
    held_.insert(r.entry);
    out.push_back(std::move(r));
  }
  if (!out.empty()) SyncDir(dir_);
  return out;
}
