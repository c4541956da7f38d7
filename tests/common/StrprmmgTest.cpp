#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/Strprmmg.h"

namespace {

std::string Col29(const std::string& name, const std::string& value) {
  std::string s = name;
  if (s.size() < 29) s.append(29 - s.size(), ' ');
  return s + value;
}

// Reaches the kinds that have no public registration (character, short, long).
class ParamsWithAllKinds : public C_StrParamMgmt {
 public:
  using C_StrParamMgmt::C_StrParamMgmt;
  int AddChar(const char* name, char* v, signed char lo, signed char hi, int upper) {
    StrParamRec r;
    r.kind = StrParamChar;
    std::strcpy(r.name, name);
    r.address = v;
    r.minChar = lo;
    r.maxChar = hi;
    r.upperCase = upper;
    std::strcpy(r.format, "%c");
    return AddRecord(r);
  }
  int AddShort(const char* name, std::int16_t* v, std::int16_t lo, std::int16_t hi) {
    StrParamRec r;
    r.kind = StrParamShort;
    std::strcpy(r.name, name);
    r.address = v;
    r.minShort = lo;
    r.maxShort = hi;
    std::strcpy(r.format, "%hd");
    return AddRecord(r);
  }
  int AddLong(const char* name, std::int32_t* v, std::int32_t lo, std::int32_t hi) {
    StrParamRec r;
    r.kind = StrParamLong;
    std::strcpy(r.name, name);
    r.address = v;
    r.minInt = lo;
    r.maxInt = hi;
    std::strcpy(r.format, "%ld");
    return AddRecord(r);
  }
  int AddHooked(const char* name, double* v, void (*hook)(void*)) {
    StrParamRec r;
    r.kind = StrParamDouble;
    std::strcpy(r.name, name);
    r.address = v;
    r.minDouble = 0;
    r.maxDouble = 1;
    r.hook = hook;
    std::strcpy(r.format, "%.1lf");
    return AddRecord(r);
  }
};

int g_hookCalls = 0;
void CountingHook(void*) { ++g_hookCalls; }

}  // namespace

TEST(StrParamMgmt, ManagerOfNSlotsTakesNMinusOneDescriptors) {
  C_StrParamMgmt m(66, C_StrParamMgmt::FixedColumnLayout, 29);
  int vars[66] = {};
  for (int i = 0; i < 65; ++i)
    ASSERT_EQ(m.AddYesNo(("K" + std::to_string(i)).c_str(), &vars[i]), 1) << i;
  EXPECT_EQ(m.TakeLastError(), 0);
  EXPECT_EQ(m.AddYesNo("ONE_TOO_MANY", &vars[65]), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamNoSpace);
  EXPECT_EQ(m.TakeLastError(), 0);

  C_StrParamMgmt empty(10, C_StrParamMgmt::FixedColumnLayout, 29);
  std::string line;
  EXPECT_EQ(empty.FirstLine(line), 0);
  EXPECT_EQ(empty.TakeLastError(), StrParamEndOfList);
}

TEST(StrParamMgmt, FixedColumnParsing) {
  C_StrParamMgmt m(10, C_StrParamMgmt::FixedColumnLayout, 29);
  char site[5] = "xxxx";
  int flag = -1;
  std::int32_t n = -1;
  double d = -1;
  m.AddString("SITE_NAME", site, 4, "%s");
  m.AddYesNo("FLAG", &flag);
  m.AddInt("COUNT", &n, 0, 100, "%d");
  m.AddDouble("OFFSET", &d, -2000, 2000, "%.4lf");

  EXPECT_EQ(m.ParseLine(Col29("SITE_NAME", "\"ABCD\"")), 1);
  EXPECT_STREQ(site, "ABCD");
  // A longer value is cut to the maximum length.
  EXPECT_EQ(m.ParseLine(Col29("SITE_NAME", "\"ABCDEFG\"")), 1);
  EXPECT_STREQ(site, "ABCD");
  // The value is read from column 29 only: a quote before it is not seen.
  EXPECT_EQ(m.ParseLine("SITE_NAME \"WXYZ\""), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamFormatError);
  EXPECT_STREQ(site, "");
  // A number that starts before the column is scanned from the column on.
  EXPECT_EQ(m.ParseLine(std::string("COUNT") + std::string(20, ' ') + "1234 56"), 1);
  EXPECT_EQ(n, 56);

  struct {
    const char* value;
    int ok, expect, error;
  } yesNo[] = {{"Yes", 1, 1, 0}, {"yes", 1, 1, 0}, {"YES", 1, 1, 0}, {"yesterday", 1, 1, 0},
               {"No", 1, 0, 0},  {"NO", 1, 0, 0},  {"N", 0, -2, 4},  {"", 0, -2, 4},
               {" Yes", 0, -2, 4}};
  for (const auto& c : yesNo) {
    flag = -2;
    EXPECT_EQ(m.ParseLine(Col29("FLAG", c.value)), c.ok) << c.value;
    EXPECT_EQ(flag, c.expect) << c.value;
    EXPECT_EQ(m.TakeLastError(), c.error) << c.value;
  }

  struct {
    const char* value;
    int ok;
    std::int32_t expect;
    int error;
  } ints[] = {{"12abc", 1, 12, 0}, {"abc", 0, 0, 4}, {"  7", 1, 7, 0}, {"100", 1, 100, 0},
              {"101", 0, 101, 4}, {"-1", 0, -1, 4}, {"", 0, 0, 4}};
  for (const auto& c : ints) {
    n = -5;
    EXPECT_EQ(m.ParseLine(Col29("COUNT", c.value)), c.ok) << c.value;
    EXPECT_EQ(n, c.expect) << c.value;
    EXPECT_EQ(m.TakeLastError(), c.error) << c.value;
  }

  EXPECT_EQ(m.ParseLine(Col29("OFFSET", "-2000")), 1);
  EXPECT_EQ(d, -2000.0);
  EXPECT_EQ(m.ParseLine(Col29("OFFSET", "2500.5")), 0);
  EXPECT_EQ(d, 2500.5);
  EXPECT_EQ(m.TakeLastError(), StrParamRangeError);
  EXPECT_EQ(m.ParseLine(Col29("OFFSET", "nan")), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamRangeError);

  EXPECT_EQ(m.ParseLine(Col29("site_name", "\"ABCD\"")), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamUnknownName);
  EXPECT_EQ(m.ParseLine(""), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamUnknownName);
}

TEST(StrParamMgmt, ValuesThatWouldBreakALineAreRefused) {
  C_StrParamMgmt m(4, C_StrParamMgmt::FixedColumnLayout, 29);
  char text[61] = "";
  m.AddString("COMMENT1", text, 60, "%s");
  std::string line;
  for (const char* bad : {"say \"hi\"", "two\r\nlines", "cr\ronly", "lf\n", "bell\a", "tab\there"}) {
    std::strcpy(text, bad);
    EXPECT_EQ(m.FirstLine(line), 0) << bad;
    EXPECT_EQ(m.TakeLastError(), StrParamUnwritableValue) << bad;
    EXPECT_EQ(line, "");
  }
  std::strcpy(text, "plain text, even \xC3\xA9");
  EXPECT_EQ(m.FirstLine(line), 1);
  EXPECT_EQ(line, Col29("COMMENT1", "\"plain text, even \xC3\xA9\""));

  // On read: an unclosed value, a control character inside the quotes, or more text
  // after the closing quote (a value that held a quote) is a format error.
  for (std::string bad : {Col29("COMMENT1", "\"no end"), Col29("COMMENT1", "\"a\x01z\""),
                          Col29("COMMENT1", "\"a\rb\""), Col29("COMMENT1", "\"say \"hi\"\"")}) {
    std::strcpy(text, "keep?");
    EXPECT_EQ(m.ParseLine(bad), 0) << bad;
    EXPECT_EQ(m.TakeLastError(), StrParamFormatError) << bad;
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(m.ParseLine(Col29("COMMENT1", "\"fine\"   ")), 1);
  EXPECT_STREQ(text, "fine");
}

TEST(StrParamMgmt, OutputInRegistrationOrderAndDuplicates) {
  C_StrParamMgmt m(10, C_StrParamMgmt::FixedColumnLayout, 29);
  char a[21] = "first", b[21] = "second";
  int yes = 1;
  std::int32_t mode = 1;
  double acc = 0.1, x = 6378137.0, tiny = -0.00004;
  m.AddString("NAME", a, 20, "%s");
  m.AddString("NAME", b, 20, "%s");
  m.AddYesNo("A_VERY_LONG_KEY_NAME_OF_30_CHR", &yes);
  m.AddInt("MODE", &mode, 0, 1, "%d");
  m.AddDouble("ACC", &acc, 0, 100, "%.2lf");
  m.AddDouble("X", &x, -1e23, 1e23, "%.4lf");
  m.AddDouble("T", &tiny, -1, 1, "%.4lf");

  std::vector<std::string> lines;
  std::vector<void*> addresses;
  std::string line;
  void* address = nullptr;
  for (int ok = m.FirstLine(line, &address); ok; ok = m.NextLine(line, &address)) {
    lines.push_back(line);
    addresses.push_back(address);
  }
  EXPECT_EQ(m.TakeLastError(), StrParamEndOfList);
  EXPECT_EQ(address, nullptr);
  const std::vector<std::string> expect = {
      Col29("NAME", "\"first\""), Col29("NAME", "\"second\""),
      "A_VERY_LONG_KEY_NAME_OF_30_CHRYes", Col29("MODE", "1"), Col29("ACC", "0.10"),
      Col29("X", "6378137.0000"),   Col29("T", "-0.0000")};
  EXPECT_EQ(lines, expect);
  ASSERT_EQ(addresses.size(), 7u);
  EXPECT_EQ(addresses[0], a);
  EXPECT_EQ(addresses[1], b);

  // Reading fills the first of two descriptors of one name.
  EXPECT_EQ(m.ParseLine(Col29("NAME", "\"new\"")), 1);
  EXPECT_STREQ(a, "new");
  EXPECT_STREQ(b, "second");

  // A number outside its limits is not written: it could not be read back.
  acc = 150;
  EXPECT_EQ(m.FirstLine(line), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.NextLine(line), 1);
  EXPECT_EQ(m.NextLine(line, &address), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamUnwritableValue);
  EXPECT_EQ(address, &acc);
}

TEST(StrParamMgmt, SeparatorLayoutAndOtherKinds) {
  ParamsWithAllKinds m(10, C_StrParamMgmt::SeparatorLayout, '=');
  char c = 0;
  std::int16_t s = 0;
  std::int32_t l = 0;
  double h = 0;
  ASSERT_EQ(m.AddChar("SESSION", &c, 'A', 'Z', 1), 1);
  ASSERT_EQ(m.AddShort("SHORT", &s, -10, 10), 1);
  ASSERT_EQ(m.AddLong("LONG", &l, 0, 1000000), 1);
  ASSERT_EQ(m.AddHooked("HOOKED", &h, CountingHook), 1);

  EXPECT_EQ(m.ParseLine("SESSION=b"), 1);
  EXPECT_EQ(c, 'B');
  EXPECT_EQ(m.ParseLine("SESSION=1"), 0);
  EXPECT_EQ(c, '1');
  EXPECT_EQ(m.TakeLastError(), StrParamRangeError);
  EXPECT_EQ(m.ParseLine("SHORT=-10"), 1);
  EXPECT_EQ(s, -10);
  EXPECT_EQ(m.ParseLine("SHORT=11"), 0);
  EXPECT_EQ(m.TakeLastError(), StrParamRangeError);
  EXPECT_EQ(m.ParseLine("LONG=999999x"), 1);
  EXPECT_EQ(l, 999999);
  // A name ends at a blank too; the value follows that blank.
  EXPECT_EQ(m.ParseLine("LONG 42"), 1);
  EXPECT_EQ(l, 42);
  // With a hook: no range check, and the hook sees the stored value.
  g_hookCalls = 0;
  EXPECT_EQ(m.ParseLine("HOOKED=5.5"), 1);
  EXPECT_EQ(h, 5.5);
  EXPECT_EQ(g_hookCalls, 1);

  c = 'q';
  s = 3;
  std::string line;
  std::vector<std::string> lines;
  for (int ok = m.FirstLine(line); ok; ok = m.NextLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"SESSION=Q", "SHORT=3", "LONG=42", "HOOKED=5.5"}));
}
