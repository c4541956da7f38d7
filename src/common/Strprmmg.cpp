#include "common/Strprmmg.h"

#include <locale.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Numbers.h"

namespace {

constexpr std::size_t kMaxNameLength = 127;
constexpr std::size_t kMaxScan = 2048;  // no string value is looked for beyond this

void CopyName(char (&dest)[128], const char* src) {
  std::snprintf(dest, sizeof dest, "%s", src ? src : "");
}

void CopyFormat(char (&dest)[32], const char* src) {
  std::snprintf(dest, sizeof dest, "%s", src ? src : "");
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// printf through the "C" numeric locale, whatever the user's locale is.
template <typename T>
std::string PrintfC(const char* format, T value) {
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  locale_t old = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, format, value);
  if (cLocale) uselocale(old);
  if (n < 0) return {};
  return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// "%.4lf", "%.2f", "%lf": decimals, or -1 for any other format.
int FixedDecimals(const char* format) {
  const char* p = format;
  if (*p++ != '%') return -1;
  int decimals = 6;
  if (*p == '.') {
    ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    decimals = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) decimals = decimals * 10 + (*p++ - '0');
  }
  if (*p == 'l') ++p;
  if (*p++ != 'f') return -1;
  return *p == '\0' ? decimals : -1;
}

bool IsPlainIntFormat(const char* format) {
  return std::strcmp(format, "%d") == 0 || std::strcmp(format, "%ld") == 0 ||
         std::strcmp(format, "%hd") == 0 || std::strcmp(format, "%i") == 0;
}

std::string FormatWhole(const char* format, long value) {
  if (IsPlainIntFormat(format)) return std::to_string(value);
  return PrintfC(format, value);
}

// "%lf"-style scan: leading blanks skipped, stops at the first character that is not
// part of the number. False when no number was read.
bool ScanDouble(std::string_view text, double& value) {
  std::size_t used = 0;
  value = plat::ParseLeadingDouble(text, &used);
  return used > 0;
}

bool ScanWhole(std::string_view text, long long& value) {
  std::size_t used = 0;
  value = plat::ParseLeadingInteger(text, &used);
  return used > 0;
}

std::string_view ValueAt(std::string_view line, std::size_t pos) {
  return pos < line.size() ? line.substr(pos) : std::string_view();
}

}  // namespace

C_StrParamMgmt::C_StrParamMgmt(int slots, int mode, signed char separatorOrColumn)
    : mode_(mode), separatorOrColumn_(separatorOrColumn) {
  if (slots > 0) {
    try {
      slots_.resize(static_cast<std::size_t>(slots));
      capacity_ = slots;
    } catch (const std::bad_alloc&) {
      slots_.clear();
      capacity_ = 0;
    }
  }
}

C_StrParamMgmt::~C_StrParamMgmt() = default;

int C_StrParamMgmt::TakeLastError() {
  const int e = lastError_;
  lastError_ = StrParamNoError;
  return e;
}

const char* C_StrParamMgmt::ErrorText(int code) {
  switch (code) {
    case 0: return "No Errors Detected";
    case 1: return "Cannot allocate space needed to manage parameters";
    case 2: return "Unrecognized parameter";
    case 3: return "Parameter formatting error on read";
    case 4: return "Parameter range error on read";
    case 5: return "End of sequential access reached";
    case 6: return "Parameter value cannot be written on one line";
    default: return "Unknown Error Code";
  }
}

int C_StrParamMgmt::AddRecord(const StrParamRec& rec) {
  if (count_ + 1 >= capacity_) {
    lastError_ = StrParamNoSpace;
    return 0;
  }
  try {
    slots_[static_cast<std::size_t>(count_)] = std::make_unique<StrParamRec>(rec);
  } catch (const std::bad_alloc&) {
    lastError_ = StrParamNoSpace;
    return 0;
  }
  ++count_;
  return 1;
}

int C_StrParamMgmt::AddString(const char* name, char* variable, int maxLength,
                              const char* format) {
  StrParamRec rec;
  rec.kind = StrParamQuotedString;
  CopyName(rec.name, name);
  rec.address = variable;
  rec.maxLength = maxLength;
  CopyFormat(rec.format, format);
  return AddRecord(rec);
}

int C_StrParamMgmt::AddYesNo(const char* name, int* variable) {
  StrParamRec rec;
  rec.kind = StrParamYesNo;
  CopyName(rec.name, name);
  rec.address = variable;
  return AddRecord(rec);
}

int C_StrParamMgmt::AddInt(const char* name, std::int32_t* variable, std::int32_t minimum,
                           std::int32_t maximum, const char* format) {
  StrParamRec rec;
  rec.kind = StrParamInt;
  CopyName(rec.name, name);
  rec.address = variable;
  rec.minInt = minimum;
  rec.maxInt = maximum;
  CopyFormat(rec.format, format);
  return AddRecord(rec);
}

int C_StrParamMgmt::AddDouble(const char* name, double* variable, double minimum,
                              double maximum, const char* format) {
  StrParamRec rec;
  rec.kind = StrParamDouble;
  CopyName(rec.name, name);
  rec.address = variable;
  rec.minDouble = minimum;
  rec.maxDouble = maximum;
  CopyFormat(rec.format, format);
  return AddRecord(rec);
}

int C_StrParamMgmt::ParseLine(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && end < kMaxNameLength && line[end] != ' ' &&
         !(mode_ == SeparatorLayout && line[end] == separatorOrColumn_))
    ++end;
  const std::string_view name = line.substr(0, end);
  std::size_t valuePos = end < line.size() ? end + 1 : line.size();
  if (mode_ == FixedColumnLayout)
    valuePos = separatorOrColumn_ > 0 ? static_cast<std::size_t>(separatorOrColumn_) : 0;

  StrParamRec* rec = nullptr;
  for (int i = 0; i < count_; ++i) {
    StrParamRec* r = slots_[static_cast<std::size_t>(i)].get();
    if (r && name == r->name) {
      rec = r;
      break;
    }
  }
  if (!rec) {
    lastError_ = StrParamUnknownName;
    return 0;
  }
  switch (rec->kind) {
    case StrParamChar: return ParseChar(*rec, line, valuePos);
    case StrParamYesNo: return ParseYesNo(*rec, line, valuePos);
    case StrParamShort: return ParseShort(*rec, line, valuePos);
    case StrParamInt: return ParseInt(*rec, line, valuePos);
    case StrParamLong: return ParseLong(*rec, line, valuePos);
    case StrParamDouble: return ParseDouble(*rec, line, valuePos);
    case StrParamQuotedString:
    default: return ParseString(*rec, line, valuePos);
  }
}

int C_StrParamMgmt::ParseString(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  char* var = static_cast<char*>(rec.address);
  var[0] = '\0';
  const std::size_t limit = std::min(line.size(), kMaxScan);
  std::size_t open = valuePos;
  while (open < limit && line[open] != '"') ++open;
  if (open >= limit) {
    lastError_ = StrParamFormatError;
    return 0;
  }
  std::size_t close = open + 1;
  while (close < limit && line[close] != '"') ++close;
  // A value must be closed on its own line and hold nothing that would break the line
  // when it is written again; anything else is a damaged or hand-mangled line.
  bool sound = close < limit;
  for (std::size_t i = open + 1; sound && i < close; ++i)
    if (IsControl(static_cast<unsigned char>(line[i]))) sound = false;
  for (std::size_t i = close + 1; sound && i < line.size(); ++i)
    if (line[i] != ' ') sound = false;
  if (!sound) {
    lastError_ = StrParamFormatError;
    return 0;
  }
  const std::size_t n =
      std::min(close - open - 1, static_cast<std::size_t>(rec.maxLength > 0 ? rec.maxLength : 0));
  std::memcpy(var, line.data() + open + 1, n);
  var[n] = '\0';
  if (rec.hook) rec.hook(rec.address);
  return 1;
}

int C_StrParamMgmt::ParseChar(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  char* var = static_cast<char*>(rec.address);
  char c = valuePos < line.size() ? line[valuePos] : '\0';
  if (rec.upperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *var = c;
  if (rec.hook) {
    rec.hook(rec.address);
    return 1;
  }
  const signed char s = static_cast<signed char>(c);
  if (s < rec.minChar || s > rec.maxChar) {
    lastError_ = StrParamRangeError;
    return 0;
  }
  return 1;
}

int C_StrParamMgmt::ParseYesNo(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  int* var = static_cast<int*>(rec.address);
  const std::string_view v = ValueAt(line, valuePos);
  auto startsNoCase = [&](std::string_view word) {
    if (v.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(v[i])) != std::tolower(static_cast<unsigned char>(word[i])))
        return false;
    return true;
  };
  if (startsNoCase("Yes")) {
    *var = 1;
  } else if (startsNoCase("No")) {
    *var = 0;
  } else {
    lastError_ = StrParamRangeError;
    return 0;
  }
  if (rec.hook) rec.hook(rec.address);
  return 1;
}

namespace {
// "%hd" / "%d" scan into a variable of type T: 0 when nothing reads; the value stored,
// then checked against [lo, hi] unless a hook takes it.
template <typename T>
int ScanWholeInto(StrParamRec& rec, std::string_view text, long long lo, long long hi,
                  int& lastError) {
  auto* var = static_cast<T*>(rec.address);
  *var = 0;
  long long v = 0;
  if (!ScanWhole(text, v)) {
    lastError = StrParamRangeError;
    return 0;
  }
  *var = static_cast<T>(v);
  if (rec.hook) {
    rec.hook(rec.address);
    return 1;
  }
  if (static_cast<long long>(*var) != v || v < lo || v > hi) {
    lastError = StrParamRangeError;
    return 0;
  }
  return 1;
}
}  // namespace

int C_StrParamMgmt::ParseShort(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  return ScanWholeInto<std::int16_t>(rec, ValueAt(line, valuePos), rec.minShort, rec.maxShort,
                                     lastError_);
}

int C_StrParamMgmt::ParseInt(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  return ScanWholeInto<std::int32_t>(rec, ValueAt(line, valuePos), rec.minInt, rec.maxInt,
                                     lastError_);
}

int C_StrParamMgmt::ParseLong(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  // "long" is 32-bit in the stored files' world, the same as int.
  return ParseInt(rec, line, valuePos);
}

int C_StrParamMgmt::ParseDouble(StrParamRec& rec, std::string_view line, std::size_t valuePos) {
  auto* var = static_cast<double*>(rec.address);
  *var = 0.0;
  double v = 0.0;
  if (!ScanDouble(ValueAt(line, valuePos), v)) {
    lastError_ = StrParamRangeError;
    return 0;
  }
  *var = v;
  if (rec.hook) {
    rec.hook(rec.address);
    return 1;
  }
  if (!(v >= rec.minDouble && v <= rec.maxDouble)) {  // NaN fails both
    lastError_ = StrParamRangeError;
    return 0;
  }
  return 1;
}

bool C_StrParamMgmt::FormatString(const StrParamRec& rec, std::string& out) {
  const char* var = static_cast<const char*>(rec.address);
  std::string value = std::strcmp(rec.format, "%s") == 0 ? std::string(var) : PrintfC(rec.format, var);
  for (unsigned char c : value)
    if (c == '"' || IsControl(c)) return false;
  out += '"';
  out += value;
  out += '"';
  return true;
}

bool C_StrParamMgmt::FormatChar(const StrParamRec& rec, std::string& out) {
  char c = *static_cast<const char*>(rec.address);
  if (rec.upperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (IsControl(static_cast<unsigned char>(c))) return false;
  if (!rec.hook && (static_cast<signed char>(c) < rec.minChar || static_cast<signed char>(c) > rec.maxChar))
    return false;
  out += PrintfC(rec.format[0] ? rec.format : "%c", static_cast<int>(c));
  return true;
}

bool C_StrParamMgmt::FormatYesNo(const StrParamRec& rec, std::string& out) {
  out += *static_cast<const int*>(rec.address) ? "Yes" : "No";
  return true;
}

bool C_StrParamMgmt::FormatShort(const StrParamRec& rec, std::string& out) {
  const std::int16_t v = *static_cast<const std::int16_t*>(rec.address);
  if (!rec.hook && (v < rec.minShort || v > rec.maxShort)) return false;
  out += FormatWhole(rec.format[0] ? rec.format : "%hd", v);
  return true;
}

bool C_StrParamMgmt::FormatInt(const StrParamRec& rec, std::string& out) {
  const std::int32_t v = *static_cast<const std::int32_t*>(rec.address);
  if (!rec.hook && (v < rec.minInt || v > rec.maxInt)) return false;
  out += FormatWhole(rec.format[0] ? rec.format : "%d", v);
  return true;
}

bool C_StrParamMgmt::FormatLong(const StrParamRec& rec, std::string& out) {
  return FormatInt(rec, out);
}

bool C_StrParamMgmt::FormatDouble(const StrParamRec& rec, std::string& out) {
  const double v = *static_cast<const double*>(rec.address);
  // A value the reader would refuse (outside the limits, not a number) would make the
  // whole file unreadable; it is not written.
  if (!rec.hook && !(v >= rec.minDouble && v <= rec.maxDouble)) return false;
  if (!std::isfinite(v)) return false;
  const char* format = rec.format[0] ? rec.format : "%lf";
  const int decimals = FixedDecimals(format);
  out += decimals >= 0 ? plat::FormatFixed(v, decimals) : PrintfC(format, v);
  return true;
}

int C_StrParamMgmt::FirstLine(std::string& out, void** address) {
  outputIndex_ = -1;
  return NextLine(out, address);
}

int C_StrParamMgmt::NextLine(std::string& out, void** address) {
  out.clear();
  if (address) *address = nullptr;
  ++outputIndex_;
  while (outputIndex_ < capacity_ && !slots_[static_cast<std::size_t>(outputIndex_)]) ++outputIndex_;
  if (outputIndex_ >= capacity_) {
    outputIndex_ = capacity_;
    lastError_ = StrParamEndOfList;
    return 0;
  }
  const StrParamRec& rec = *slots_[static_cast<std::size_t>(outputIndex_)];
  out = rec.name;
  if (mode_ == FixedColumnLayout) {
    const std::size_t column = separatorOrColumn_ > 0 ? static_cast<std::size_t>(separatorOrColumn_) : 0;
    if (out.size() < column) out.append(column - out.size(), ' ');
  } else {
    out += static_cast<char>(separatorOrColumn_);
  }
  bool ok = false;
  switch (rec.kind) {
    case StrParamChar: ok = FormatChar(rec, out); break;
    case StrParamYesNo: ok = FormatYesNo(rec, out); break;
    case StrParamShort: ok = FormatShort(rec, out); break;
    case StrParamInt: ok = FormatInt(rec, out); break;
    case StrParamLong: ok = FormatLong(rec, out); break;
    case StrParamDouble: ok = FormatDouble(rec, out); break;
    case StrParamQuotedString:
    default: ok = FormatString(rec, out); break;
  }
  if (address) *address = rec.address;
  if (!ok) {
    out.clear();
    lastError_ = StrParamUnwritableValue;
    return 0;
  }
  return 1;
}
