#include "common/Spcpaste.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/Gnsstime.h"
#include "platform/Numbers.h"

namespace {

constexpr double kEcefMinLength = 6300000.0;

// Keyword search order of the tagging step and the claim order of the assignment.
constexpr int kTagOrder[] = {cSpecialPaste::kN,  cSpecialPaste::kW,  cSpecialPaste::kE,
                             cSpecialPaste::kH,  cSpecialPaste::kND, cSpecialPaste::kNM,
                             cSpecialPaste::kNS, cSpecialPaste::kED, cSpecialPaste::kEM,
                             cSpecialPaste::kES, cSpecialPaste::kWD, cSpecialPaste::kWM,
                             cSpecialPaste::kWS, cSpecialPaste::kX,  cSpecialPaste::kY,
                             cSpecialPaste::kZ};
constexpr int kClaimOrder[] = {cSpecialPaste::kN,  cSpecialPaste::kE,  cSpecialPaste::kH,
                               cSpecialPaste::kW,  cSpecialPaste::kND, cSpecialPaste::kNM,
                               cSpecialPaste::kNS, cSpecialPaste::kED, cSpecialPaste::kEM,
                               cSpecialPaste::kES, cSpecialPaste::kWD, cSpecialPaste::kWM,
                               cSpecialPaste::kWS, cSpecialPaste::kX,  cSpecialPaste::kY,
                               cSpecialPaste::kZ};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The ANSI (Windows-1252) upper-case mapping.
char ToUpperAnsi(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
  switch (c) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return ch;
  }
}

bool IsSingleBit(std::uint32_t t) { return t != 0 && (t & (t - 1)) == 0; }

bool IsIntegerKind(int k) {
  using S = cSpecialPaste;
  return k == S::kND || k == S::kNM || k == S::kED || k == S::kEM || k == S::kWD || k == S::kWM;
}

// A keyword position is that of the blank before its first letter, so the keyword lies
// before a number exactly when that position is below the number's.
bool KwBefore(int kw, int numPos) { return kw < numPos; }
bool KwAfter(int kw, int numPos) { return kw >= numPos; }

// "###0.0000000000": a value that prints as zero carries no minus sign.
std::string FormatPattern(double v, int decimals) {
  std::string s = plat::FormatFixed(v, decimals);
  if (!s.empty() && s[0] == '-' &&
      s.find_first_not_of("0.", 1) == std::string::npos)
    s.erase(0, 1);
  return s;
}

}  // namespace

std::uint32_t cSpecialPaste::KindBit(int kind) {
  static constexpr std::uint32_t bits[kKindCount] = {
      0x1,    0x2,    0x4,    0x8,     0x10,    0x20,   0x40,    0x100,
      0x200,  0x400,  0x1000, 0x2000,  0x4000,  0x10000, 0x20000, 0x40000};
  return (kind >= 0 && kind < kKindCount) ? bits[kind] : 0;
}

cSpecialPaste::cSpecialPaste(SpcClipboard& clipboard) : clipboard_(clipboard) {
  Reset();
  ParseClipboard();
}

cSpecialPaste::~cSpecialPaste() = default;

std::vector<cSpecialPaste::strNumAsStrAndPos> cSpecialPaste::Numbers() const { return numbers_; }

void cSpecialPaste::Reset() {
  for (int k = 0; k < kKindCount; ++k) {
    value_[k] = 0.0;
    claim_[k] = kFree;
    keywordPos_[k] = -1;
  }
  covPos_.clear();
  dotPos_.clear();
  southLabel_ = false;
  southDms_ = false;
  for (bool& n : negativeDegrees_) n = false;
}

bool cSpecialPaste::ParseClipboard() {
  status_ = 1;
  Reset();
  numbers_.clear();
  numberValues_.clear();
  if (!ReadClipboardText()) {
    status_ = -1;
    return false;
  }
  if (ExtractNumbers() == 0) {
    status_ = -1;
    return false;
  }
  LocateKeywords();
  DropCovDotNumbers();
  AssignNumbers();
  return true;
}

bool cSpecialPaste::ReadClipboardText() {
  text_.clear();
  std::optional<std::string> t = clipboard_.ReadText();
  if (!t) return false;
  std::string s = std::move(*t);
  // A plain-text clipboard ends at the first NUL.
  if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  if (s.empty() || s.size() > static_cast<std::size_t>(kMaxTextLength)) return false;
  for (char& c : s) c = ToUpperAnsi(c);
  text_ = std::move(s);
  BlankBracketedText();
  return true;
}

void cSpecialPaste::BlankBracketedText() {
  bool inside = false;
  for (char& c : text_) {
    if (!inside && c == '[') inside = true;
    if (inside) {
      const bool closing = (c == ']');
      c = ' ';
      if (closing) inside = false;
    }
  }
}

int cSpecialPaste::ExtractNumbers() {
  const std::size_t n = text_.size();
  std::size_t i = 0;
  while (i < n && numbers_.size() < static_cast<std::size_t>(kMaxNumbers)) {
    const char c = text_[i];
    const bool signStart =
        c == '-' && i + 1 < n && (IsDigit(text_[i + 1]) || text_[i + 1] == '.');
    if (!(IsDigit(c) || c == '.' || signStart)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::string num;
    if (signStart) {
      num += '-';
      ++i;
    }
    bool dot = false;
    while (i < n) {
      const char d = text_[i];
      if (IsDigit(d)) {
        num += d;
        ++i;
      } else if (d == '.' && !dot) {
        dot = true;
        num += d;
        ++i;
      } else {
        ++i;  // the terminator is consumed and starts nothing
        break;
      }
    }
    // A lone "." or "-." is no number; it is dropped and the parse goes on.
    std::optional<double> v = plat::ParseDouble(num);
    if (!v || !std::isfinite(*v)) continue;
    numbers_.push_back({num, static_cast<int>(start) + 1, 0});
    numberValues_.push_back(*v);
  }
  return static_cast<int>(numbers_.size());
}

void cSpecialPaste::LocateKeywords() {
  // Positions in the keyword text equal 1-based positions in the text.
  std::string kt = " ";
  kt.reserve(text_.size() + 2);
  for (char ch : text_) {
    auto c = static_cast<unsigned char>(ch);
    kt += (IsDigit(ch) || c < 0x20 || c == 0x7F || ch == ':' || ch == '/') ? ' ' : ch;
  }
  kt += ' ';

  auto first = [&](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      std::size_t p = kt.find(w);
      if (p != std::string::npos) return static_cast<int>(p);
    }
    return -1;
  };
  keywordPos_[kH] = first({" H ", " HEIGHT ", " ELLIPTICAL "});
  keywordPos_[kND] = first({" ND ", " NORTH DEGREE "});
  keywordPos_[kNM] = first({" NM ", " NORTH MINUTE "});
  keywordPos_[kNS] = first({" NS ", " NORTH SECOND "});
  keywordPos_[kED] = first({" ED ", " EAST DEGREE "});
  keywordPos_[kEM] = first({" EM ", " EAST MINUTE "});
  keywordPos_[kES] = first({" ES ", " EAST SECOND "});
  keywordPos_[kWD] = first({" WD ", " WEST DEGREE "});
  keywordPos_[kWM] = first({" WM ", " WEST MINUTE "});
  keywordPos_[kWS] = first({" WS ", " WEST SECOND "});
  keywordPos_[kX] = first({" X "});
  keywordPos_[kY] = first({" Y "});
  keywordPos_[kZ] = first({" Z "});
  keywordPos_[kN] = first({" N "});
  if (keywordPos_[kN] < 0) {
    keywordPos_[kN] = first({" S "});
    southLabel_ = keywordPos_[kN] >= 0;
  }
  keywordPos_[kE] = first({" E "});
  keywordPos_[kW] = first({" W "});

  // A combined label names the first, second and third number after it.
  auto triple = [&](const char* word, int k1, int k2, int k3) {
    std::size_t p = kt.find(word);
    if (p == std::string::npos) return;
    const int pos = static_cast<int>(p);
    std::vector<int> after;
    for (const auto& r : numbers_)
      if (KwBefore(pos, r.position)) after.push_back(r.position);
    if (after.empty()) {
      keywordPos_[k1] = keywordPos_[k2] = keywordPos_[k3] = -1;
      return;
    }
    keywordPos_[k1] = pos;
    if (after.size() > 1) keywordPos_[k2] = after[1] - 1;
    if (after.size() > 2) keywordPos_[k3] = after[2] - 1;
  };
  triple(" NEH ", kN, kE, kH);
  if (kt.find(" NEH ") != std::string::npos) southLabel_ = false;
  triple(" XYZ ", kX, kY, kZ);

  // Word forms: NORTH, EAST, WEST, or a lone letter near the end of the text.
  const int len = static_cast<int>(kt.size());
  for (int i = 0; i + 1 < len; ++i) {
    if (kt[i] != ' ') continue;
    const char L = kt[i + 1];
    const int remain = len - i;
    auto follows = [&](std::string_view w) {
      return kt.compare(static_cast<std::size_t>(i) + 2, w.size(), w) == 0;
    };
    auto isOwnDms = [&](int d, int m, int s) {
      return i == keywordPos_[d] || i == keywordPos_[m] || i == keywordPos_[s];
    };
    if (L == 'N' && keywordPos_[kN] < 0 && !isOwnDms(kND, kNM, kNS) &&
        (follows("ORTH ") || remain < 7))
      keywordPos_[kN] = i;
    else if (L == 'E' && keywordPos_[kE] < 0 && !isOwnDms(kED, kEM, kES) &&
             (follows("AST ") || remain < 6))
      keywordPos_[kE] = i;
    else if (L == 'W' && keywordPos_[kW] < 0 && !isOwnDms(kWD, kWM, kWS) &&
             (follows("EST ") || remain < 6))
      keywordPos_[kW] = i;
  }
}

void cSpecialPaste::DropCovDotNumbers() {
  auto locate = [&](const char* word, std::vector<int>& out) {
    std::size_t p = text_.find(word);
    while (p != std::string::npos && out.size() < 32) {
      out.push_back(static_cast<int>(p) + 1);
      p = text_.find(word, p + 1);
    }
  };
  locate("COV", covPos_);
  locate("DOT", dotPos_);

  std::vector<bool> removed(numbers_.size(), false);
  auto drop = [&](const std::vector<int>& at) {
    for (int pos : at) {
      for (std::size_t i = 0; i < numbers_.size(); ++i) {
        if (!removed[i] && numbers_[i].position > pos) {
          removed[i] = true;
          break;
        }
      }
    }
  };
  drop(covPos_);
  drop(dotPos_);

  std::vector<strNumAsStrAndPos> keep;
  std::vector<double> keepValues;
  for (std::size_t i = 0; i < numbers_.size(); ++i) {
    if (removed[i]) continue;
    keep.push_back(numbers_[i]);
    keepValues.push_back(numberValues_[i]);
  }
  numbers_ = std::move(keep);
  numberValues_ = std::move(keepValues);
}

int cSpecialPaste::NumberTextKind(const std::string& text) {
  if (text.empty()) return -1;
  bool decimal = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) continue;
    if (c == '-' && i + 1 < text.size() && IsDigit(text[i + 1])) continue;
    if (c == '.') {
      decimal = true;
      continue;
    }
    return -1;
  }
  return decimal ? 1 : 0;
}

bool cSpecialPaste::KeywordBetween(int skipKind, int firstNumber, int lastNumber) const {
  const int from = numbers_[firstNumber].position;
  const int to = numbers_[lastNumber].position;
  for (int k = 0; k < kKindCount; ++k) {
    if (k == skipKind || keywordPos_[k] < 0) continue;
    if (KwAfter(keywordPos_[k], from) && KwBefore(keywordPos_[k], to)) return true;
  }
  return false;
}

void cSpecialPaste::KeepTagNearKeyword(int kind) {
  const int kw = keywordPos_[kind];
  if (kw < 0 || numbers_.empty()) return;
  const int n = static_cast<int>(numbers_.size());
  int keepA = -1, keepB = -1;
  for (int i = 0; i < n; ++i) {
    if (KwBefore(kw, numbers_[i].position)) {
      keepA = i;
      keepB = i - 1;
      break;
    }
  }
  if (keepA < 0) keepA = n - 1;
  const std::uint32_t bit = KindBit(kind);
  for (int i = 0; i < n; ++i)
    if (i != keepA && i != keepB) numbers_[i].tag &= ~bit;
}

void cSpecialPaste::TagNumbersByKeyword() {
  const int n = static_cast<int>(numbers_.size());
  for (int i = 0; i < n; ++i) {
    const int pos = numbers_[i].position;
    std::uint32_t b1 = 0, b2 = 0;
    for (int k : kTagOrder) {
      const int kw = keywordPos_[k];
      if (kw < 0) continue;
      if ((i == 0 || KwAfter(kw, numbers_[i - 1].position)) && KwBefore(kw, pos)) {
        b1 = KindBit(k);
        break;
      }
    }
    for (int k : kTagOrder) {
      const int kw = keywordPos_[k];
      if (kw < 0) continue;
      if (KwAfter(kw, pos) && (i == n - 1 || KwBefore(kw, numbers_[i + 1].position))) {
        b2 = KindBit(k);
        break;
      }
    }
    if (b1 != 0 || b2 != 0) numbers_[i].tag = b1 | b2;
  }
}

void cSpecialPaste::ResolveTags() {
  for (int pass = 0; pass < 16; ++pass) {
    std::vector<std::pair<std::size_t, std::uint32_t>> single;
    for (std::size_t i = 0; i < numbers_.size(); ++i)
      if (IsSingleBit(numbers_[i].tag)) single.emplace_back(i, numbers_[i].tag);
    for (const auto& [idx, bit] : single)
      for (std::size_t j = 0; j < numbers_.size(); ++j)
        if (j != idx) numbers_[j].tag &= ~bit;
  }
}

void cSpecialPaste::AssignNumbers() {
  const int n = static_cast<int>(numbers_.size());
  for (auto& r : numbers_) r.tag = 0;
  if (n == 0) return;

  // A plain label followed by three numbers with no other label among them is a
  // degrees/minutes/seconds label.
  struct Dms { int plain, d, m, s; };
  for (Dms e : {Dms{kN, kND, kNM, kNS}, Dms{kE, kED, kEM, kES}, Dms{kW, kWD, kWM, kWS}}) {
    const int kw = keywordPos_[e.plain];
    if (kw < 0) continue;
    for (int i = 0; i + 2 < n; ++i) {
      if (!KwBefore(kw, numbers_[i].position)) continue;
      if (KeywordBetween(e.plain, i, i + 2)) continue;
      keywordPos_[e.plain] = -1;
      keywordPos_[e.d] = numbers_[i].position - 1;
      keywordPos_[e.m] = numbers_[i + 1].position - 1;
      keywordPos_[e.s] = numbers_[i + 2].position - 1;
      if (e.plain == kN && southLabel_) {
        southLabel_ = false;
        southDms_ = true;
      }
      break;
    }
  }

  // What each number can be by its value.
  const std::uint32_t minSec = KindBit(kNM) | KindBit(kNS) | KindBit(kEM) | KindBit(kES) |
                               KindBit(kWM) | KindBit(kWS);
  for (int i = 0; i < n; ++i) {
    std::uint32_t t = kAllTags;
    const double v = numberValues_[i];
    const bool integer = NumberTextKind(numbers_[i].text) == 0;
    if (std::fabs(v) > 90) t &= ~(KindBit(kN) | KindBit(kND));
    else if (!integer) t &= ~KindBit(kND);
    if (std::fabs(v) > 360)
      t &= ~(KindBit(kE) | KindBit(kW) | KindBit(kED) | KindBit(kWD));
    else if (!integer)
      t &= ~(KindBit(kED) | KindBit(kWD));
    if (v < -6000) t &= ~KindBit(kH);
    if (std::fabs(v) > 60) t &= ~minSec;
    numbers_[i].tag = t;
  }

  // ECEF triples: a number can be X, Y or Z only with two others making a vector of at
  // least 6300 km. The two largest others decide it.
  for (int i = 0; i < n; ++i) {
    double big1 = -1, big2 = -1;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double sq = numberValues_[j] * numberValues_[j];
      if (sq > big1) {
        big2 = big1;
        big1 = sq;
      } else if (sq > big2) {
        big2 = sq;
      }
    }
    const bool inTriple =
        big2 >= 0 && std::sqrt(numberValues_[i] * numberValues_[i] + big1 + big2) >= kEcefMinLength;
    if (inTriple) numbers_[i].tag &= ~KindBit(kH);
    else numbers_[i].tag &= ~(KindBit(kX) | KindBit(kY) | KindBit(kZ));
  }

  for (int k = 0; k < kKindCount; ++k) KeepTagNearKeyword(k);
  TagNumbersByKeyword();
  ResolveTags();

  // With a full set of d/m/s labels and no height label, the unlabelled number is the
  // height.
  bool dmsLabels = true;
  for (int k : {kND, kNM, kNS, kED, kEM, kES}) dmsLabels = dmsLabels && keywordPos_[k] >= 0;
  if (dmsLabels && keywordPos_[kH] < 0) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (IsSingleBit(numbers_[i].tag)) continue;
      value_[kH] = numberValues_[i];
      numbers_[i].tag = KindBit(kH);
      any = true;
    }
    if (any) claim_[kH] = static_cast<int>(KindBit(kH));
  }

  for (int i = 0; i < n; ++i) {
    for (int k : kClaimOrder) {
      if ((numbers_[i].tag & KindBit(k)) == 0 || claim_[k] != kFree) continue;
      const double v = numberValues_[i];
      value_[k] = IsIntegerKind(k) ? std::trunc(v) : v;
      claim_[k] = static_cast<int>(numbers_[i].tag);
      if (k == kND || k == kED || k == kWD)
        negativeDegrees_[k == kND ? 0 : (k == kED ? 1 : 2)] = !numbers_[i].text.empty() &&
                                                              numbers_[i].text[0] == '-';
      break;
    }
  }
}

bool cSpecialPaste::GetECEFPosition(double& x, double& y, double& z) {
  Reset();
  if (!ParseClipboard()) return false;

  // The sign of a degrees number is its text's, so that -0 degrees stays southern or
  // western.
  auto dms = [&](int d, int m, int s, bool negative) {
    const double mag = std::fabs(DmsToDegrees(static_cast<int>(std::fabs(value_[d])),
                                              static_cast<int>(std::fabs(value_[m])),
                                              std::fabs(value_[s])));
    return negative ? -mag : mag;
  };
  // A west value becomes an east longitude; a negative west value already is one.
  auto fromWest = [](double w) { return w >= 0 ? 360.0 - w : std::fabs(w); };
  // A latitude labelled S is southern whatever sign its number carries.
  auto southern = [](double lat, bool south) { return south ? -std::fabs(lat) : lat; };

  double lat = 0, lon = 0, h = 0;
  if (Holds(kX) && Holds(kY) && Holds(kZ)) {
    x = value_[kX];
    y = value_[kY];
    z = value_[kZ];
    return true;
  }
  if (Holds(kN) && Holds(kE) && Holds(kH)) {
    lat = southern(value_[kN], southLabel_);
    lon = value_[kE];
    h = value_[kH];
  } else if (Holds(kN) && Holds(kW) && Holds(kH)) {
    lat = southern(value_[kN], southLabel_);
    lon = fromWest(value_[kW]);
    h = value_[kH];
  } else if (Holds(kND) && Holds(kNM) && Holds(kNS) && Holds(kED) && Holds(kEM) &&
             Holds(kES) && Holds(kH)) {
    lat = southern(dms(kND, kNM, kNS, negativeDegrees_[0]), southDms_);
    lon = dms(kED, kEM, kES, negativeDegrees_[1]);
    h = value_[kH];
  } else if (Holds(kND) && Holds(kNM) && Holds(kNS) && Holds(kWD) && Holds(kWM) &&
             Holds(kWS) && Holds(kH)) {
    lat = southern(dms(kND, kNM, kNS, negativeDegrees_[0]), southDms_);
    lon = fromWest(dms(kWD, kWM, kWS, negativeDegrees_[2]));
    h = value_[kH];
  } else {
    return false;
  }
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, h, x, y, z);
  return true;
}

std::string cSpecialPaste::FullPositionText(double p, double q, double r) {
  double lat = 0, lon = 0, h = 0, x = 0, y = 0, z = 0;
  if (std::sqrt(p * p + q * q + r * r) >= kEcefMinLength) {
    x = p;
    y = q;
    z = r;
    GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, h, x, y, z);
  } else {
    lat = p;
    lon = q;
    h = r;
    GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, h, x, y, z);
  }
  std::string t;
  t += " N " + FormatPattern(lat, 10) + " E " + FormatPattern(lon, 10) + " H " +
       FormatPattern(h, 10) + "\r\n";
  t += " X " + FormatPattern(x, 4) + " Y " + FormatPattern(y, 4) + " Z " + FormatPattern(z, 4) +
       "\r\n";
  return t;
}

bool cSpecialPaste::CopyFullPosition(double p, double q, double r) {
  return PutClipboardText(FullPositionText(p, q, r));
}

bool cSpecialPaste::PutClipboardText(const std::string& text) { return clipboard_.WriteText(text); }
