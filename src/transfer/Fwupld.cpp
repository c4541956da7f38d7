#include "transfer/Fwupld.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/Strfmt.h"
#include "common/Utility.h"
#include "transfer/Zmdm_crc.h"

namespace fwupld {
bool IsNetworkedIdentity(const std::string& id) { return id.size() >= 2 && id[0] == '1' && id[1] == 'A'; }

FileNames NamesFor(const std::string& id) {
  return {IsNetworkedIdentity(id) ? "HRKCODE1.BIN" : "RKCODE.BIN", "RKCODE.BIN", "CRC32.DAT"};
}

ListResult ParseCrcList(const std::string& text, std::uint32_t& crc) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  std::uint32_t v = 0;
  int digits = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    if (digits == 8) return ListResult::kNoNumber;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    v = (v << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  if (digits == 0 || (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))))
    return ListResult::kNoNumber;
  crc = v;
  return ListResult::kOk;
}

ListResult ReadCrcList(const std::string& path, std::uint32_t& crc) {
  std::ifstream in(path);
  if (!in) return ListResult::kCannotOpen;
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseCrcList(text, crc);
}

std::uint32_t Crc32Of(const unsigned char* p, std::size_t n) {
  if (n == 0) return 0x12345678u;
  static const CrcTableBlock table = [] {
    CrcTableBlock b;
    BuildCrcTables(b);
    return b;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) crc = UpdateCrc32(table, p[i], crc);
  return ~crc;
}

bool ReadImage(const std::string& path, ImageInfo& info) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  info = ImageInfo{};
  info.size = static_cast<std::int64_t>(data.size());
  info.crc = Crc32Of(data.data(), data.size());
  unsigned char head[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 5 && i < data.size(); ++i) head[i] = static_cast<unsigned char>(~data[i]);
  info.marker = data.size() >= 5 && head[0] == 'V';
  if (data.size() >= 5) info.version.assign(reinterpret_cast<const char*>(head + 1), 4);
  return true;
}

Validation ValidateDirectory(const std::string& dir, const FileNames& names, std::int64_t freeMemory) {
  namespace fs = std::filesystem;
  Validation v;
  v.imagePath = (fs::path(dir) / names.localImage).string();
  v.listPath = (fs::path(dir) / names.listFile).string();
  auto fail = [&](std::string text, const char* title) {
    v.outcome = Validation::kFailed;
    v.boxText = std::move(text);
    v.boxTitle = title;
    return v;
  };
  std::error_code ec;
  if (!fs::is_regular_file(v.imagePath, ec))
    return fail(txt::Fmt("The firmware file\n  %s\nDoes not exist.  Please select another directory which\n"
                    "contains the firmware files.", v.imagePath.c_str()),
                "Cannot Find Firmware File");
  if (!fs::is_regular_file(v.listPath, ec))
    return fail(txt::Fmt("The firmware CRC file\n  %s\nDoes not exist.  Please select another directory which\n"
                    "contains the firmware files.", v.listPath.c_str()),
                "Cannot Find Firmware File");
  switch (ReadCrcList(v.listPath, v.expectedCrc)) {
    case ListResult::kCannotOpen:
      return fail(txt::Fmt("Cannot open the firmware CRC file\n  %s\nPlease select another directory which "
                      "contains the\nfirmware files.", v.listPath.c_str()),
                  "Cannot Open Firmware File");
    case ListResult::kNoNumber:
      return fail(txt::Fmt("The firmware CRC file\n  %s\nholds no CRC value.  Please select another directory "
                      "which\ncontains the firmware files.", v.listPath.c_str()),
                  "Firmware Validation Error");
    case ListResult::kOk:
      break;
  }
  if (!ReadImage(v.imagePath, v.image))
    return fail(txt::Fmt("Cannot open the firmware file\n  %s\nPlease select another directory which contains the\n"
                    "firmware files.", v.imagePath.c_str()),
                "Cannot Open Firmware File");
  if (v.image.crc != v.expectedCrc || !v.image.marker)
    return fail("The CRC of the firmware file is not correct. Cannot upload an\ninvalid firmware file.",
                "Firmware Validation Error");
  v.outcome = freeMemory - v.image.size < kMemoryReserve ? Validation::kAskMemory : Validation::kReady;
  return v;
}

ZmTransferParams UploadParams(const ZmodemParmsRec& z) {
  ZmTransferParams p;
  p.blockSize = z.uploadBlockSize;
  p.window = z.uploadWindow;
  p.startupTimeout = z.startupTimeout;
  p.interFrameTimeout = z.interFrameTimeout;
  p.cmdTimeout = z.commandTimeout;
  p.recovery = z.uploadRecovery;
  if (p.recovery) {
    auto raise = [&p](std::int32_t by) {
      p.startupTimeout += by;
      p.interFrameTimeout += by;
      p.cmdTimeout += by;
    };
    if (p.startupTimeout < 60) raise(60 - p.startupTimeout);
    if (p.interFrameTimeout < 40) raise(40 - p.interFrameTimeout);
  }
  return p;
}

UploadVerdict VerdictFor(int taskState, bool uploadCompleted) {
  UploadVerdict v;
  switch (taskState) {
    case kZmTaskCompleted:
      v.uploaded = true;
      v.closeMessage = v.status = "Firmware Uploaded";
      break;
    case kZmTaskCancelled:
      v.closeMessage = v.status = "Transfer Aborted";
      break;
    case kZmTaskAborted:
      v.closeMessage = v.status = "Transfer Aborted (By Receiver)";
      break;
    case kZmTaskClosed:
      v.ignore = uploadCompleted;
      v.closeMessage = v.status = "Transfer Aborted";
      break;
    default:  // timed out or failed, a refused file among them
      v.closeMessage = "Transfer Error: Aborting";
      v.status = "Transfer Error: Aborted Upload";
      break;
  }
  return v;
}

}  // namespace fwupld
