#pragma once
// The firmware upload's checks, without the window: the file names by receiver, the CRC
// list file, the image (CRC-32, the inverted 'V' marker and version), the whole directory
// validation, the recovery-mode time-outs and the verdict of an upload.
#include <cstdint>
#include <string>

#include "manager/Settings.h"
#include "transfer/Zmdmxfer.h"

namespace fwupld {

struct FileNames {
  std::string localImage, remoteImage, listFile;
};
// Receivers whose identity code begins with 1A (networked ones) take HRKCODE1.BIN.
FileNames NamesFor(const std::string& identityCode);
bool IsNetworkedIdentity(const std::string& identityCode);

enum class ListResult { kOk, kCannotOpen, kNoNumber };
// The first item of the list is the image's CRC-32 in hexadecimal (an optional 0x, at most
// eight digits, then a blank or the end). Anything else is refused: there is no default.
ListResult ReadCrcList(const std::string& path, std::uint32_t& crc);
ListResult ParseCrcList(const std::string& text, std::uint32_t& crc);

struct ImageInfo {
  std::uint32_t crc = 0;
  std::int64_t size = 0;
  bool marker = false;  // the first inverted byte is 'V'
  std::string version;  // the next four inverted bytes
};
// False when the image cannot be opened or read.
bool ReadImage(const std::string& path, ImageInfo& info);
// The CRC-32 of a whole file as the ZModem engine takes it (0x12345678 for an empty file).
std::uint32_t Crc32Of(const unsigned char* p, std::size_t n);

// The validation of a firmware directory against the receiver's free memory.
struct Validation {
  enum Outcome { kReady, kFailed, kAskMemory } outcome = kFailed;
  std::string boxText, boxTitle;  // the error box of a failure
  std::string imagePath, listPath;
  std::uint32_t expectedCrc = 0;
  ImageInfo image;
};
Validation ValidateDirectory(const std::string& dir, const FileNames& names, std::int64_t freeMemory);
inline constexpr std::int64_t kMemoryReserve = 0x40000;

// The upload's parameters from ZMODEM_PARMS; with the recovery flag the time-outs are raised
// so that the start-up one reaches 60 s and then the inter-frame one 40 s.
ZmTransferParams UploadParams(const ZmodemParmsRec& z);

// What the window does at the end of the upload.
struct UploadVerdict {
  bool uploaded = false;  // only a completed transfer; it leads to the burn question
  bool ignore = false;    // the window closed after a completed upload
  std::string closeMessage, status;
};
UploadVerdict VerdictFor(int taskState, bool uploadCompleted);

}  // namespace fwupld
