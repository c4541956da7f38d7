// The terminal's translation, panes, display and capture, and the Send line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "link/Termcore.h"

namespace {

std::string Translate(unsigned char b, int mode) {
  unsigned char out[2];
  int n = TranslateLineEnd(b, mode, out);
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

TEST(TerminalTranslate, ModesGiveTheirBytesAndOtherBytesPass) {
  struct Case { unsigned char b; int mode; std::string out; } cases[] = {
      {'\r', kXlatMask, ""}, {'\r', kXlatCrLf, "\r\n"}, {'\r', kXlatCr, "\r"}, {'\r', kXlatLf, "\n"},
      {'\n', kXlatMask, ""}, {'\n', kXlatCrLf, "\r\n"}, {'\n', kXlatCr, "\r"}, {'\n', kXlatLf, "\n"},
      {'\r', -1, ""},        {'\n', 7, ""},             {'A', kXlatMask, "A"}, {0xB5, kXlatLf, "\xB5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.b, c.mode), c.out) << int(c.b) << " mode " << c.mode;
}

std::string Received(C_TerminalCore& t, const std::string& bytes) {
  for (unsigned char b : bytes) t.PutReceivedByte(b, true);
  return t.InPane().Text();
}

TEST(TerminalDisplay, CrMaskLfCrLfGivesOneLineEndAndHexOrDotForOtherBytes) {
  C_TerminalCore t;
  t.InPane().SetCapacity(10);
  t.SetModes(1, 3, kXlatMask, kXlatCrLf);
  t.SetShowAsciiOnly(false);
  EXPECT_EQ(Received(t, "AB\r\nCD\x07\xB5"), "AB\nCD0x070xB5");
  t.SetShowAsciiOnly(true);
  t.InPane().Clear();
  EXPECT_EQ(Received(t, "x\x07y"), "x.y");
}

TEST(TerminalDisplay, LfKeepsTheColumnCrOverwritesAndWideTextWraps) {
  C_TerminalCore t;
  t.InPane().SetCapacity(10);
  t.SetModes(1, 0, kXlatCr, kXlatLf);
  EXPECT_EQ(Received(t, "abc\ndef"), "abc\n   def");
  t.InPane().Clear();
  EXPECT_EQ(Received(t, "hello\rJ"), "Jello");
  t.InPane().Clear();
  t.InPane().SetWrapChars(4);
  // The character that made the line too wide ends it.
  EXPECT_EQ(Received(t, "abcdefghij"), "abcde\nfghij\n ");
}

TEST(TerminalDisplay, PaneKeepsItsLastLinesAndTheLineBufferEnds) {
  C_TerminalCore t;
  t.InPane().SetCapacity(3);
  t.SetModes(1, 0, kXlatCr, kXlatLf);
  Received(t, "1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(t.InPane().Text(), "3\n4\n5");
  EXPECT_EQ(t.InPane().LineIndex(), 2);
  // 1022 characters fill the 1024-byte buffer; the next starts a new line at column 1.
  t.InPane().Clear();
  std::string longLine(1022, 'q');
  Received(t, longLine + "Z");
  EXPECT_EQ(t.InPane().Lines().back(), "Z");
  EXPECT_EQ(t.InPane().Lines()[t.InPane().Lines().size() - 2], longLine);
}

TEST(TerminalCapture, HoldsExactlyTheBytesWithHexTextOrTheByteItself) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("termcap_" + std::to_string(::getpid()))).string();
  auto captured = [&](bool ascii, const std::string& in) {
    C_TerminalCore t;
    t.SetModes(1, 0, kXlatCr, kXlatLf);
    t.SetShowAsciiOnly(ascii);
    EXPECT_TRUE(t.OpenCapture(path));
    for (unsigned char b : in) t.PutReceivedByte(b, false);  // display off: captured all the same
    t.CloseCapture();
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  EXPECT_EQ(captured(false, std::string("a\x07") + "\xB5\r\n"), "a0x070xB5\r\n");
  EXPECT_EQ(captured(true, std::string("a\x07") + "\xB5\r\n"), std::string("a\x07\xB5\r\n"));
  std::remove(path.c_str());
  C_TerminalCore t;
  EXPECT_FALSE(t.OpenCapture("/nonexistent-dir/x/cap.txt"));
}

TEST(TerminalSend, CommandGetsChecksumAndLineEndAndOutputTranslationApplies) {
  std::string line;
  ASSERT_TRUE(C_TerminalCore::BuildCommand("$pklbq,prt", true, true, line));
  unsigned char x = 0;
  for (char c : std::string("PKLBQ,PRT")) x ^= static_cast<unsigned char>(c);
  char sum[8];
  std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
  EXPECT_EQ(line, std::string("$PKLBQ,PRT") + sum);
  ASSERT_TRUE(C_TerminalCore::BuildCommand("abc", false, false, line));
  EXPECT_EQ(line, "abc\r\n");
  EXPECT_TRUE(C_TerminalCore::BuildCommand(std::string(250, 'a'), false, true, line));
  EXPECT_FALSE(C_TerminalCore::BuildCommand(std::string(251, 'a'), false, false, line));

  C_TerminalCore t;
  t.OutPane().SetCapacity(5);
  t.SetModes(kXlatCrLf, kXlatLf, 1, 0);
  std::string wire;
  for (char c : std::string("ABC\r\n")) t.PutSentByte(static_cast<unsigned char>(c), wire);
  EXPECT_EQ(wire, "ABC\r\n\n");
  t.SetShowAsciiOnly(false);
  t.ShowSentBytes(reinterpret_cast<const unsigned char*>("\x01Z"), 2);
  EXPECT_EQ(t.OutPane().Lines().back(), "0x01Z");
}

}  // namespace
