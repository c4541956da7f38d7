#include "common/Cfgfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {

// The C library's fgets into the engine's 800-character line buffer.
constexpr std::size_t kLineBufferSize = 800;

// A repeated section whose callbacks never say "done" must not hang the program.
constexpr int kMaxRepeatPasses = 100000;

struct ConfigLineRec {
  ConfigLineKind kind = ConfigLineKind::Blank;
  std::string comment;                        // comment: the line as read
  const ConfigSectionRec* section = nullptr;  // section header
  const ConfigKeyRec* key = nullptr;          // key line
};

struct ConfigLayout {
  std::vector<ConfigLineRec> lines;
  bool incomplete = false;  // the read that built it found a damaged line
  std::vector<std::pair<int, std::string>> damaged;  // those lines, numbered from 1
  // The sections of the table that the file lacks, each with the text its keys had when
  // the file was read: a rewrite adds such a section only once its settings have changed.
  struct Missing {
    const ConfigSectionRec* section;
    std::string baseline;
  };
  std::vector<Missing> missing;
};

ConfigLayout& Layout() {
  static ConfigLayout layout;
  return layout;
}

void AppendConfigLine(ConfigLineRec rec) { Layout().lines.push_back(std::move(rec)); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Drops the CRs that stand before an LF, so that CR LF files read as LF files (and a
// rewrite does not lose one more CR each time).
std::string StripCrBeforeLf(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      std::size_t j = i;
      while (j < in.size() && in[j] == '\r') ++j;
      if (j == in.size() || in[j] != '\n') out.append(in, i, j - i);
      i = j - 1;
      continue;
    }
    out.push_back(in[i]);
  }
  return out;
}

void WriteSectionKeys(const ConfigSectionRec& s, const ConfigFileHooks& hooks, std::string& out) {
  auto writeGroup = [&] {
    for (const ConfigKeyRec* k = s.keys; k && k->key; ++k) {
      if (k->write) k->write(k->key, k->variable, out);
    }
  };
  writeGroup();
  if (hooks.isRepeatedSection && hooks.allRepeatsWritten && hooks.isRepeatedSection(s.keys)) {
    for (int pass = 1; pass < kMaxRepeatPasses && !hooks.allRepeatsWritten(); ++pass) writeGroup();
  }
}

}  // namespace

// ---- Line functions ----

ConfigLineKind ClassifyConfigLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size()) return ConfigLineKind::Key;
  switch (line[i]) {
    case '#': return ConfigLineKind::Comment;
    case '[': return ConfigLineKind::Section;
    case '\n': return ConfigLineKind::Blank;
    default: return ConfigLineKind::Key;
  }
}

void SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t k = i;
  // The newline is part of a key that no '=' or blank ends, so "KEY\n" names no key.
  while (i < line.size() && line[i] != ' ' && line[i] != '=') ++i;
  key.assign(line.substr(k, i - k));
  while (i < line.size() && (line[i] == ' ' || line[i] == '=')) ++i;
  std::size_t v = i;
  while (i < line.size() && line[i] != '\n') ++i;
  std::size_t end = i;
  while (end > v && line[end - 1] == ' ') --end;
  value.assign(line.substr(v, end - v));
}

void ParseSectionName(std::string_view line, std::string& name) {
  std::size_t i = line.find('[');
  if (i == std::string_view::npos) {
    name.clear();
    return;
  }
  ++i;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t n = i;
  // As with keys, a section line without its ']' keeps the newline in its name.
  while (i < line.size() && line[i] != ' ' && line[i] != ']') ++i;
  name.assign(line.substr(n, i - n));
}

const ConfigKeyRec* ParseKeyValue(const ConfigKeyRec* keys, std::string_view key,
                                  std::string_view value) {
  if (key.empty() || !keys) return nullptr;
  for (const ConfigKeyRec* k = keys; k->key; ++k) {
    if (!EqualNoCase(k->key, key)) continue;
    if (!k->parse || !k->parse(value, k->variable)) return nullptr;
    return k;
  }
  return nullptr;
}

// ---- Engine ----

void FreeConfigLines() {
  Layout().lines.clear();
  Layout().incomplete = false;
  Layout().damaged.clear();
  Layout().missing.clear();
}

bool HaveConfigLayout() {
  const auto& lines = Layout().lines;
  if (lines.empty()) return false;
  return !(lines.size() == 1 && lines.front().kind == ConfigLineKind::Blank);
}

bool ConfigLayoutIncomplete() { return Layout().incomplete; }

const std::vector<std::pair<int, std::string>>& ConfigDamagedLines() { return Layout().damaged; }

bool ReadConfigFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                    int& lineNo) {
  lineNo = -1;
  FreeConfigLines();
  std::string raw;
  if (!plat::IsRegularFile(path) || !plat::ReadWholeFile(path, raw)) return false;
  return ReadConfigText(raw, sections, lineNo);
}

bool ReadConfigText(std::string_view raw, const ConfigSectionRec* sections, int& lineNo) {
  FreeConfigLines();
  const std::string text = StripCrBeforeLf(std::string(raw));

  lineNo = 0;
  int firstDamaged = 0;
  const ConfigSectionRec* current = nullptr;
  std::string name, key, value;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // One fgets: up to and including the next LF, at most 799 characters.
    std::size_t take = 0;
    while (pos + take < text.size() && take < kLineBufferSize - 1) {
      ++take;
      if (text[pos + take - 1] == '\n') break;
    }
    std::string_view line(text.data() + pos, take);
    pos += take;
    ++lineNo;

    ConfigLineRec rec;
    rec.kind = ClassifyConfigLine(line);
    bool ok = true;
    switch (rec.kind) {
      case ConfigLineKind::Comment:
        rec.comment.assign(line);
        break;
      case ConfigLineKind::Blank:
        break;
      case ConfigLineKind::Section: {
        ParseSectionName(line, name);
        const ConfigSectionRec* found = nullptr;
        for (const ConfigSectionRec* s = sections; s && s->name; ++s) {
          if (EqualNoCase(s->name, name)) {
            found = s;
            break;
          }
        }
        if (!found) {
          ok = false;
          current = nullptr;  // its keys belong to no section of ours
        } else {
          current = found;
          rec.section = found;
        }
        break;
      }
      case ConfigLineKind::Key:
        if (!current) {
          ok = false;
          break;
        }
        SplitKeyValue(line, key, value);
        rec.key = ParseKeyValue(current->keys, key, value);
        if (!rec.key) ok = false;
        break;
    }
    if (!ok) {
      // Reported and skipped: the keys after it are still read. The line stays in the
      // layout as it was, so that nothing the operator wrote is lost.
      Layout().incomplete = true;
      if (!firstDamaged) firstDamaged = lineNo;
      std::string shown(line);
      if (!shown.empty() && shown.back() == '\n') shown.pop_back();
      Layout().damaged.emplace_back(lineNo, shown);
      rec = ConfigLineRec{};
      rec.kind = ConfigLineKind::Comment;
      rec.comment.assign(line);
      if (rec.comment.empty() || rec.comment.back() != '\n') rec.comment += '\n';
    }
    AppendConfigLine(std::move(rec));
  }
  if (firstDamaged) {
    lineNo = firstDamaged;
    return false;
  }
  for (const ConfigSectionRec* sec = sections; sec && sec->name; ++sec) {
    bool present = false;
    for (const ConfigLineRec& r : Layout().lines) present = present || r.section == sec;
    if (present) continue;
    std::string baseline;
    for (const ConfigKeyRec* k = sec->keys; k && k->key; ++k)
      if (k->write) k->write(k->key, k->variable, baseline);
    Layout().missing.push_back({sec, std::move(baseline)});
  }
  return true;
}

namespace {

int TableIndex(const ConfigSectionRec* sections, const ConfigSectionRec* s) {
  int i = 0;
  for (const ConfigSectionRec* t = sections; t && t->name; ++t, ++i)
    if (t == s) return i;
  return i;
}

// A section the file lacked, as a fresh file writes it, when its keys now say something
// other than when the file was read.
void AppendMissingSection(const ConfigLayout::Missing& m, const ConfigFileHooks& hooks, std::string& out) {
  std::string keys;
  WriteSectionKeys(*m.section, hooks, keys);
  if (keys == m.baseline) return;
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") != 0) out += '\n';
  out += '[';
  out += m.section->name;
  out += "]\n";
  out += keys;
  out += '\n';
}

}  // namespace

std::string FormatConfigFile(const ConfigSectionRec* sections, const ConfigFileHooks& hooks) {
  std::string out;
  if (HaveConfigLayout()) {
    const auto& lines = Layout().lines;
    // A missing section goes where a fresh file has it: before the first section that
    // follows it in the table, and before the comments that head that section.
    std::vector<int> anchorOf(lines.size(), -1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].kind != ConfigLineKind::Section) continue;
      std::size_t a = k;
      while (a > 0 && lines[a - 1].kind == ConfigLineKind::Comment) --a;
      if (a == 0) a = k;  // the file's own heading comments stay on top
      anchorOf[a] = TableIndex(sections, lines[k].section);
    }
    std::size_t nextMissing = 0;
    const auto& missing = Layout().missing;
    auto emitBefore = [&](int tableIndex) {
      while (nextMissing < missing.size() && TableIndex(sections, missing[nextMissing].section) < tableIndex)
        AppendMissingSection(missing[nextMissing++], hooks, out);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const ConfigLineRec& rec = lines[i];
      if (anchorOf[i] >= 0) emitBefore(anchorOf[i]);
      switch (rec.kind) {
        case ConfigLineKind::Comment:
          out += rec.comment;
          break;
        case ConfigLineKind::Blank:
          out += '\n';
          break;
        case ConfigLineKind::Section:
          out += '[';
          out += rec.section->name;
          out += "]\n";
          WriteSectionKeys(*rec.section, hooks, out);
          break;
        case ConfigLineKind::Key:
          break;  // its section wrote every key already
      }
    }
    emitBefore(INT_MAX);
    return out;
  }
  out.append(hooks.header);
  for (const ConfigSectionRec* s = sections; s && s->name; ++s) {
    out += '[';
    out += s->name;
    out += "]\n";
    WriteSectionKeys(*s, hooks, out);
    out += '\n';
  }
  return out;
}

bool WriteConfigFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                     const ConfigFileHooks& hooks, std::string* error) {
  // Even with no layout left (an error on the first line), a fresh file would replace the
  // operator's: only FreeConfigLines, the answer to the rewrite question, allows that.
  if (Layout().incomplete) {
    if (error)
      *error = "The settings file " + path.string() +
               " was not read to its end; it is left as it is.";
    return false;
  }
  const std::string text = FormatConfigFile(sections, hooks);
  return plat::AtomicReplaceFile(path, text, error, hooks.newFileMode);
}

// ---- Helpers ----

void ConfigScan::SkipSpace() {
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool ConfigScan::Int(long& value) {
  SkipSpace();
  std::size_t i = pos_;
  bool neg = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
    neg = text_[i] == '-';
    ++i;
  }
  std::size_t digits = i;
  long long v = 0;
  while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) {
    v = v * 10 + (text_[i] - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) return false;
    ++i;
  }
  if (i == digits) return false;
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<long>(v);
  pos_ = i;
  return true;
}

bool ConfigScan::Int(int& value) {
  long v = 0;
  if (!Int(v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool ConfigScan::Char(char& c) {
  if (pos_ >= text_.size()) return false;
  c = text_[pos_++];
  return true;
}

bool ConfigScan::Double(double& value) {
  SkipSpace();
  std::size_t used = 0;
  double v = plat::ParseLeadingDouble(text_.substr(pos_), &used);
  if (used == 0) return false;
  value = v;
  pos_ += used;
  return true;
}

bool ConfigScan::Word(std::string_view word) {
  if (text_.size() - pos_ < word.size()) return false;
  if (!EqualNoCase(text_.substr(pos_, word.size()), word)) return false;
  pos_ += word.size();
  return true;
}

bool ParseYesNo(std::string_view value, std::int32_t& flag) {
  if (EqualNoCase(value, "YES")) {
    flag = 1;
    return true;
  }
  flag = 0;
  return EqualNoCase(value, "NO");
}

bool HasLineBreak(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos;
}

bool ParseTextValue(std::string_view value, std::string& text, std::size_t maxChars) {
  if (value.size() > maxChars || HasLineBreak(value)) return false;
  text.assign(value);
  return true;
}

void AppendKeyLine(std::string& out, const char* key, std::string_view value) {
  out += key;
  out += '=';
  // A line break inside a value would split the line and damage the file.
  for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
  out += '\n';
}

void AppendFormat(std::string& out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n > 0) {
    std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + old, static_cast<std::size_t>(n) + 1, format, ap2);
    out.resize(old + static_cast<std::size_t>(n));
  }
  va_end(ap2);
}

bool ScanWindowPlacement(ConfigScan& scan, WindowPlacementRec& p) {
  p = WindowPlacementRec{};
  char sep = 0;
  int flag = 0;
  if (!scan.Int(flag)) return false;
  p.flag = flag != 0 ? 1 : 0;
  std::int32_t* rest[] = {&p.left, &p.top, &p.width, &p.height};
  for (std::int32_t* field : rest) {
    int v = 0;
    if (!scan.Char(sep) || !scan.Int(v)) return false;
    *field = v;
  }
  return true;
}

std::string FormatWindowPlacement(const WindowPlacementRec& p) {
  std::string s;
  AppendFormat(s, "%d,%d,%d,%d,%d", p.flag ? 1 : 0, p.left, p.top, p.width, p.height);
  return s;
}

bool ParsePostCommandLine(std::string_view line, PostCommandRec& cmd) {
  if (line.size() < 4) return false;
  if ((line[0] != '0' && line[0] != '1') || (line[2] != '0' && line[2] != '1')) return false;
  std::size_t sep = line.find(kPostCmdSeparator, 4);
  if (sep == std::string_view::npos) return false;
  std::string_view dir = line.substr(4, sep - 4);
  std::string_view command = line.substr(sep + kPostCmdSeparator.size());
  if (dir.size() > kPostCmdTextMax || command.size() > kPostCmdTextMax) return false;
  if (HasLineBreak(line)) return false;
  cmd.enabled = line[0] - '0';
  cmd.wait = line[2] - '0';
  cmd.workingDir.assign(dir);
  cmd.commandLine.assign(command);
  cmd.status = 0;
  return true;
}

std::string FormatPostCommandLine(const PostCommandRec& cmd) {
  std::string s;
  AppendFormat(s, "%d,%d,", cmd.enabled, cmd.wait);
  s += cmd.workingDir;
  s += kPostCmdSeparator;
  s += cmd.commandLine;
  return s;
}
