#include "batch/Postdue.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <vector>

#include "batch/Filing.h"
#include "platform/Files.h"

namespace drelk {

namespace {

constexpr const char* kMagic = "DRELK POST-CONVERT COMMANDS DUE 1";

struct Field {
  const char* key;
  std::string PostCmdFileContext::*text;
};
const Field kTextFields[] = {
    {"OUTPATH", &PostCmdFileContext::outPath},       {"RAWOUTPATH", &PostCmdFileContext::rawOutPath},
    {"RINEXOUTPATH", &PostCmdFileContext::rinexOutPath}, {"UFILE", &PostCmdFileContext::uFileName},
    {"BFILE", &PostCmdFileContext::bFileName},       {"CFILE", &PostCmdFileContext::cFileName},
    {"DFILE", &PostCmdFileContext::dFileName},       {"EFILE", &PostCmdFileContext::eFileName},
    {"MFILE", &PostCmdFileContext::mFileName},       {"SFILE", &PostCmdFileContext::sFileName},
    {"ALMFILE", &PostCmdFileContext::almFileName},   {"RXOFILE", &PostCmdFileContext::rinexObsName},
    {"RXNFILE", &PostCmdFileContext::rinexNavName},  {"RXMFILE", &PostCmdFileContext::rinexMetName},
    {"SESSIONCODE", &PostCmdFileContext::rinexSessionCode}, {"RXYEAR", &PostCmdFileContext::rinexYear},
    {"RXDAY", &PostCmdFileContext::rinexDayOfYear},  {"SITE", &PostCmdFileContext::siteName},
};

// Which of the context's files the filing placed (B, C, D, E, S, almanac, O, N, M).
int PostCmdFileContext::* const kPlacedFlags[] = {
    &PostCmdFileContext::bFileMade,    &PostCmdFileContext::cFileMade,    &PostCmdFileContext::dFileMade,
    &PostCmdFileContext::eFileMade,    &PostCmdFileContext::sFileMade,    &PostCmdFileContext::almFileMade,
    &PostCmdFileContext::rinexObsMade, &PostCmdFileContext::rinexNavMade, &PostCmdFileContext::rinexMetMade,
};

std::string List(const std::set<int>& v) {
  std::string s;
  for (int i : v) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

bool ParseList(const std::string& v, std::set<int>& out) {
  std::size_t pos = 0;
  while (pos < v.size()) {
    const std::size_t comma = v.find(',', pos);
    const std::string item = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 0 || n >= kMaxPostCommands) return false;
    out.insert(static_cast<int>(n));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

}  // namespace

std::string FormatPostCmdDue(const PostCmdDueRec& r) {
  const PostCmdFileContext& c = r.context;
  std::string s = std::string(kMagic) + "\n";
  auto line = [&](const char* k, const std::string& v) { s += std::string(k) + "=" + EscapeRecordValue(v) + "\n"; };
  line("SOURCE", r.source);
  line("TARGET", r.target);
  line("ENDED", List(r.done));
  line("STARTED", List(r.started));
  for (const Field& f : kTextFields) line(f.key, c.*f.text);
  line("RAWMADE", std::to_string(c.rawFilesMade));
  line("RINEXMADE", std::to_string(c.rinexFilesMade));
  std::string placed;
  for (int PostCmdFileContext::*f : kPlacedFlags) placed += c.*f ? '1' : '0';
  line("PLACED", placed);
  line("SESSION", std::to_string(static_cast<int>(static_cast<unsigned char>(c.sessionChar))));
  for (const auto& [path, id] : r.placed) line("PLACEDFILE", id + ":" + path);
  line("START", std::to_string(c.startWeek) + " " + Num(c.startSeconds));
  line("END", std::to_string(c.endWeek) + " " + Num(c.endSeconds));
  line("DONE", "1");  // a record cut short by a crash lacks this line
  return s;
}

std::optional<PostCmdDueRec> ParsePostCmdDue(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;  // an unfinished last line
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  if (lines.empty() || lines[0] != kMagic) return std::nullopt;
  PostCmdDueRec r;
  bool done = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t eq = lines[i].find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string k = lines[i].substr(0, eq), v = UnescapeRecordValue(lines[i].substr(eq + 1));
    bool known = true;
    if (k == "SOURCE") r.source = v;
    else if (k == "TARGET") r.target = v;
    else if (k == "ENDED") known = ParseList(v, r.done);
    else if (k == "STARTED") known = ParseList(v, r.started);
    else if (k == "NEXT") {
      // A record of an earlier Drelk: the commands before NEXT had been started.
      const int next = std::atoi(v.c_str());
      for (int i = 0; i < next && i < kMaxPostCommands; ++i) r.done.insert(i);
    }
    else if (k == "RAWMADE") r.context.rawFilesMade = std::atoi(v.c_str());
    else if (k == "RINEXMADE") r.context.rinexFilesMade = std::atoi(v.c_str());
    else if (k == "PLACEDFILE") {
      // Four numbers, then the path (which may hold ':').
      std::size_t at = std::string::npos;
      for (int field = 0; field < 4; ++field) {
        at = v.find(':', at + 1);
        if (at == std::string::npos) return std::nullopt;
      }
      if (at + 1 >= v.size()) return std::nullopt;
      r.placed[v.substr(at + 1)] = v.substr(0, at);
    }
    else if (k == "PLACED") {
      if (v.size() != std::size(kPlacedFlags) || v.find_first_not_of("01") != std::string::npos) return std::nullopt;
      for (std::size_t f = 0; f < v.size(); ++f) r.context.*kPlacedFlags[f] = v[f] == '1';
    }
    else if (k == "SESSION") r.context.sessionChar = static_cast<char>(std::atoi(v.c_str()));
    else if (k == "START") std::sscanf(v.c_str(), "%d %lf", &r.context.startWeek, &r.context.startSeconds);
    else if (k == "END") std::sscanf(v.c_str(), "%d %lf", &r.context.endWeek, &r.context.endSeconds);
    else if (k == "DONE") done = true;
    else known = false;
    if (!known) {
      bool text = false;
      for (const Field& f : kTextFields)
        if (k == f.key) {
          r.context.*f.text = v;
          text = true;
        }
      if (!text) return std::nullopt;
    }
  }
  if (!done || r.source.empty() || r.target.empty()) return std::nullopt;
  return r;
}

std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" + std::to_string(static_cast<unsigned long long>(st.st_ino)) +
         ":" + std::to_string(static_cast<long long>(st.st_size)) + ":" + std::to_string(mtime);
}

bool C_PostCmdJournal::Save(const PostCmdDueRec& r, std::string* error) {
  if (path_.empty()) return true;
  return WriteRecordFile(path_, FormatPostCmdDue(r), error);
}

std::optional<PostCmdDueRec> C_PostCmdJournal::Load(std::string* unreadable) const {
  if (path_.empty()) return std::nullopt;
  std::string text, why;
  if (!ReadRecordFile(path_, text, &why)) {
    if (unreadable) *unreadable = why;
    return std::nullopt;
  }
  return ParsePostCmdDue(text);
}

bool C_PostCmdJournal::Remove(std::string* error) {
  if (path_.empty()) return true;
  return RemoveRecordFile(path_, error);
}

int C_PostCmdJournal::CommandCount(int configured) const {
  return order.empty() ? configured : static_cast<int>(order.size());
}

int C_PostCmdJournal::Configured(int runIndex) const {
  return order.empty() ? runIndex
                       : (runIndex >= 0 && runIndex < static_cast<int>(order.size()) ? order[static_cast<std::size_t>(runIndex)] : -1);
}

void C_PostCmdJournal::Starting(int runIndex) {
  if (!active) return;
  active->started.insert(Configured(runIndex));
  Save(*active);
}

void C_PostCmdJournal::Ended(int runIndex) {
  if (!active) return;
  const int c = Configured(runIndex);
  active->started.erase(c);
  active->done.insert(c);
  Save(*active);
}

void C_PostCmdJournal::RunEnded() {
  order.clear();
  if (!active) return;
  active.reset();
  Remove();
}

C_PostCmdJournal& PostCmdJournal() {
  static C_PostCmdJournal journal;
  return journal;
}

}  // namespace drelk
