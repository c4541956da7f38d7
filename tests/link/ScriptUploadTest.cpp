// Script files: the escapes, one line per call, the waits, the errors and their bounds,
// and LF and CR LF files alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "link/Scrupld.h"
#include "link/SimPort.h"

namespace fs = std::filesystem;

namespace {

class ScriptUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    path = fs::temp_directory_path() / ("script_" + std::to_string(::getpid()) + ".txt");
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);  // 1 ms per character
  }
  void TearDown() override {
    fs::remove(path);
    plat::testclock::Disable();
  }
  void Write(const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
  }
  struct Step {
    UploadState state;
    int wait;
    std::string sent;
  };
  std::vector<Step> Run(C_SerialPort* p) {
    C_RcvrFileUpload u(path.string(), p);
    std::vector<Step> steps;
    for (int i = 0; i < 50; ++i) {
      state->written.clear();
      int wait = -1;
      UploadState s = u.SendNextLine(wait);
      steps.push_back({s, wait, state->written});
      if (s == kUploadEnd || s == kUploadError) break;
    }
    error = u.GetErrorText();
    return steps;
  }

  fs::path path;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::string error;
};

TEST_F(ScriptUpload, EveryEscapeAndItsWait) {
  Write("AT\\015\n"
        "\\+2000+\n"
        "X\\+500+Y\n"
        "\\\\+5\n"
        "\n"
        "\\012\\0\n");
  auto s = Run(port.get());
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[0].state, kUploadLineSent);
  EXPECT_EQ(s[0].sent, "AT\r");
  EXPECT_EQ(s[0].wait, 3);
  EXPECT_EQ(s[1].state, kUploadNothingToSend);
  EXPECT_EQ(s[1].wait, 2000);
  EXPECT_EQ(s[2].sent, "XY");
  EXPECT_EQ(s[2].wait, 502);
  EXPECT_EQ(s[3].sent, "\\+5");
  EXPECT_EQ(s[4].state, kUploadNothingToSend);
  EXPECT_EQ(s[4].wait, 0);
  EXPECT_EQ(s[5].sent, std::string("\n\0", 2));  // "\0" at the line end: fewer digits
  EXPECT_EQ(s[6].state, kUploadEnd);
  EXPECT_EQ(error, "No Errors Detected");
}

TEST_F(ScriptUpload, CrLfFileSendsNoCr) {
  Write("AT\\015\r\nB\r\n");
  auto crlf = Run(port.get());
  Write("AT\\015\nB\n");
  auto lf = Run(port.get());
  ASSERT_EQ(crlf.size(), lf.size());
  for (std::size_t i = 0; i < lf.size(); ++i) {
    EXPECT_EQ(crlf[i].sent, lf[i].sent);
    EXPECT_EQ(crlf[i].wait, lf[i].wait);
  }
  EXPECT_EQ(crlf[1].sent, "B");
}

TEST_F(ScriptUpload, ErrorsNameTheirLineAndCharacter) {
  struct Case { std::string text; std::string error; } cases[] = {
      {"ok\n\\+abc+\n", "Format Error at character 3 of line 2."},
      {"\\x\n", "Format Error at character 1 of line 1."},
      {"AB\\+12\n", "Format Error at character 5 of line 1."},
      {"\\+0+\n", "Format Error at character 3 of line 1."},
      {"abc\\\n", "Format Error at character 4 of line 1."},
      {"\\+12345678+\n", "Pause too long at character 3 of line 1 (at most 7 digits)."},
      {std::string(2047, 'a') + "\n", "Line 1 is longer than 2046 characters."},
  };
  for (const Case& c : cases) {
    Write(c.text);
    auto s = Run(port.get());
    EXPECT_EQ(s.back().state, kUploadError) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(s.back().sent.empty());
  }
  Write(std::string(2046, 'a') + "\r\n");
  auto ok = Run(port.get());
  EXPECT_EQ(ok[0].sent.size(), 2046u);
  EXPECT_EQ(ok[1].state, kUploadEnd);
}

TEST_F(ScriptUpload, EmptyFileEndsAtOnceAndAMissingFileFailsToOpen) {
  Write("");
  auto s = Run(port.get());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].state, kUploadEnd);
  fs::remove(path);
  s = Run(port.get());
  EXPECT_EQ(s[0].state, kUploadError);
  EXPECT_EQ(error, "Error Opening upload file.");
  // Without a link nothing is written and no character time is added.
  Write("AB\\+10+\n");
  s = Run(nullptr);
  EXPECT_EQ(s[0].state, kUploadLineSent);
  EXPECT_EQ(s[0].wait, 10);
}

}  // namespace
