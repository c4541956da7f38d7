// The firmware upload's checks: the CRC list (no default CRC), the image's CRC, marker and
// version, the whole directory validation, the recovery time-outs and the upload verdicts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "transfer/Fwupld.h"
#include "transfer/ZmTestSupport.h"

using namespace fwupld;
namespace fs = std::filesystem;

namespace {
// An image: "V" and the version stored inverted, then the payload.
std::vector<unsigned char> Image(const std::string& head, std::size_t payload) {
  std::vector<unsigned char> d;
  for (char c : head) d.push_back(static_cast<unsigned char>(~static_cast<unsigned char>(c)));
  auto rest = zmtest::RandomBytes(payload, 7);
  d.insert(d.end(), rest.begin(), rest.end());
  return d;
}
void Text(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }
std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
}  // namespace

TEST(FirmwareCore, NamesAndCrc) {
  EXPECT_EQ(NamesFor("1A03").localImage, "HRKCODE1.BIN");
  EXPECT_EQ(NamesFor("1B03").localImage, "RKCODE.BIN");
  EXPECT_EQ(NamesFor("1A03").remoteImage, "RKCODE.BIN");
  EXPECT_EQ(NamesFor("").listFile, "CRC32.DAT");
  const unsigned char check[] = "123456789";
  EXPECT_EQ(Crc32Of(check, 9), 0xCBF43926u);  // the CRC-32/ISO-HDLC check value
  EXPECT_EQ(Crc32Of(check, 0), 0x12345678u);
}

TEST(FirmwareCore, CrcListAcceptsOnlyARealNumber) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t crc;
  } cases[] = {
      {"1A2B3C4D\n", true, 0x1A2B3C4D}, {"  0x1a2b3c4d RKCODE.BIN\r\n", true, 0x1A2B3C4D},
      {"ff", true, 0xFF},               {"", false, 0},
      {"\n\n", false, 0},               {"RKCODE.BIN 1A2B3C4D", false, 0},
      {"1A2B3C4DE", false, 0},          {"12G4", false, 0},
      {"0x", false, 0},                 {"-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint32_t crc = 0xDEADBEEF;
    EXPECT_EQ(ParseCrcList(c.text, crc) == ListResult::kOk, c.ok);
    if (c.ok) EXPECT_EQ(crc, c.crc);
    else EXPECT_EQ(crc, 0xDEADBEEFu);
  }
  std::uint32_t crc = 0;
  EXPECT_EQ(ReadCrcList("/nonexistent/CRC32.DAT", crc), ListResult::kCannotOpen);
}

TEST(FirmwareCore, DirectoryValidation) {
  fs::path dir = zmtest::ScratchDir("fw-validate");
  const auto good = Image("V2.31", 4000);
  const std::uint32_t crc = Crc32Of(good.data(), good.size());
  const FileNames names = NamesFor("1B");
  const std::int64_t roomy = 10'000'000;

  // Missing files, in order.
  Validation v = ValidateDirectory(dir.string(), names, roomy);
  EXPECT_EQ(v.outcome, Validation::kFailed);
  EXPECT_EQ(v.boxTitle, "Cannot Find Firmware File");
  EXPECT_NE(v.boxText.find("The firmware file\n  " + (dir / "RKCODE.BIN").string() + "\nDoes not exist."), std::string::npos);
  zmtest::WriteFile(dir / "RKCODE.BIN", good);
  v = ValidateDirectory(dir.string(), names, roomy);
  EXPECT_NE(v.boxText.find("The firmware CRC file\n  " + (dir / "CRC32.DAT").string()), std::string::npos);

  struct Case {
    const char* what;
    std::vector<unsigned char> image;
    std::string list;
    std::int64_t freeMem;
    Validation::Outcome outcome;
    const char* title;
  } cases[] = {
      {"good", good, Hex(crc) + "\n", roomy, Validation::kReady, ""},
      {"unreadable list", good, "no number here\n", roomy, Validation::kFailed, "Firmware Validation Error"},
      {"empty list", good, "", roomy, Validation::kFailed, "Firmware Validation Error"},
      {"crc mismatch", good, Hex(crc ^ 1) + "\n", roomy, Validation::kFailed, "Firmware Validation Error"},
      {"no V marker", Image("X2.31", 4000), "", roomy, Validation::kFailed, "Firmware Validation Error"},
      {"memory exactly enough", good, Hex(crc), kMemoryReserve + static_cast<std::int64_t>(good.size()),
       Validation::kReady, ""},
      {"memory one short", good, Hex(crc), kMemoryReserve + static_cast<std::int64_t>(good.size()) - 1,
       Validation::kAskMemory, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "no V marker") {
      // The marker check holds even when the list matches the image.
      c.list = Hex(Crc32Of(c.image.data(), c.image.size()));
    }
    zmtest::WriteFile(dir / "RKCODE.BIN", c.image);
    Text(dir / "CRC32.DAT", c.list);
    v = ValidateDirectory(dir.string(), names, c.freeMem);
    EXPECT_EQ(v.outcome, c.outcome);
    EXPECT_EQ(v.boxTitle, c.title);
    if (c.outcome == Validation::kReady) {
      EXPECT_EQ(v.image.version, "2.31");
      EXPECT_EQ(v.image.size, 4005);
      EXPECT_EQ(v.image.crc, v.expectedCrc);
    }
  }
  EXPECT_EQ(ValidateDirectory(dir.string(), NamesFor("1A"), roomy).boxTitle, "Cannot Find Firmware File");
}

TEST(FirmwareCore, RecoveryTimeoutsAndVerdicts) {
  struct Case {
    std::int32_t start, frame, cmd, recovery;
    std::int32_t wantStart, wantFrame, wantCmd;
  } cases[] = {
      {10, 10, 10, 1, 60, 60, 60},  // the start-up shortfall of 50 goes to all three
      {60, 20, 10, 1, 80, 40, 30},  // then the inter-frame shortfall
      {70, 45, 10, 1, 70, 45, 10},
      {10, 10, 10, 0, 10, 10, 10},
  };
  for (const auto& c : cases) {
    ZmodemParmsRec z{1024, 100, 512, 200, c.start, c.frame, c.cmd, c.recovery};
    ZmTransferParams p = UploadParams(z);
    EXPECT_EQ(p.blockSize, 1024);
    EXPECT_EQ(p.window, 100);
    EXPECT_EQ(p.startupTimeout, c.wantStart);
    EXPECT_EQ(p.interFrameTimeout, c.wantFrame);
    EXPECT_EQ(p.cmdTimeout, c.wantCmd);
  }
  // Only a completed transfer is an upload; a refused one (the engine's error) never is.
  for (int s : {kZmTaskCancelled, kZmTaskAborted, kZmTaskFailed, kZmTaskClosed}) {
    UploadVerdict v = VerdictFor(s, false);
    EXPECT_FALSE(v.uploaded);
    EXPECT_FALSE(v.ignore);
    EXPECT_NE(v.status, "Firmware Uploaded");
  }
  EXPECT_TRUE(VerdictFor(kZmTaskCompleted, false).uploaded);
  EXPECT_EQ(VerdictFor(kZmTaskFailed, false).status, "Transfer Error: Aborted Upload");
  EXPECT_TRUE(VerdictFor(kZmTaskClosed, true).ignore);
}
