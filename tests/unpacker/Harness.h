#pragma once
// Shared helpers of the unpacker tests: a recording host, scratch directories, reading
// back the B-file, and one-call conversions of generated U-files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "ufilegen/Ufilegen.h"
#include "unpacker/Convdrv.h"

namespace unptest {

namespace fs = std::filesystem;

struct RecordingHost : unpk::IUnpackHost {
  struct Alert { int slot, level, ms; std::string text; };
  struct Box { std::string text, caption; unpk::BoxIcon icon; };
  std::vector<Alert> alerts;
  std::vector<Box> boxes;
  void ShowAlert(int slot, int level, int ms, const std::string& text) override {
    alerts.push_back({slot, level, ms, text});
  }
  void MessageBox(const std::string& text, const std::string& caption, unpk::BoxIcon icon) override {
    boxes.push_back({text, caption, icon});
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const Alert& a : alerts) n += a.text.rfind(prefix, 0) == 0;
    return n;
  }
};

// A fresh directory under the system's temporary directory, removed at the end.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  fs::path operator/(const std::string& name) const { return path / name; }
};

std::string ReadText(const fs::path& p);
std::vector<std::uint8_t> ReadBytes(const fs::path& p);

struct BEpoch {
  unpk::BEpochHeaderRec header;
  std::vector<unpk::BChannelRec> channels;
};
struct BFile {
  std::uint8_t header[90] = {};
  std::vector<BEpoch> epochs;
  bool ok = false;
};
BFile ReadBFile(const fs::path& p);

struct RunResult {
  bool started = false, complete = false, verdictOk = false;
  int status = -1;  // the driver's job status
  std::string zText;
  std::vector<std::string> names;  // B C E S D A M Z
};

// Writes the U-file (named uName) into dir/in, converts it into dir/out as a
// command-line job, and returns what happened.
RunResult Convert(const ScratchDir& dir, const std::string& uName, const std::vector<std::uint8_t>& ufile,
                  int gpsWeek, RecordingHost& host, bool sort = false, const std::string* templ = nullptr,
                  int workers = -1);

// A U-file's stream (its sectors without their 4-byte stamps), the file offset of a stream
// byte, and the stream written back under the same stamps.
std::vector<std::uint8_t> StreamOf(const std::vector<std::uint8_t>& file);
inline long FileOffset(long stream) { return stream / 508 * 512 + 4 + stream % 508; }
void PutStream(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& stream);
// The stream's record [from, to) moved to just before the stream offset at (at >= to).
void MoveRecord(std::vector<std::uint8_t>& file, long from, long to, long at);

// Brenquad's job on a B- and an E-file, in this process, into dir: whether it wrote its
// files, whether it skipped input records, what it said, and the epoch lines of its
// observation file (the first 29 columns: time and flag).
struct RinexRun {
  bool ok = false, skipped = false;
  std::string warnings, errors;
  std::vector<std::string> epochLines;
};
RinexRun ToRinex(const fs::path& bFile, const fs::path& eFile, const fs::path& dir);
// The first 29 columns of an epoch line of this time.
std::string EpochLine(int week, double tow);

// The wall clock held at one moment: the C-file's header carries it.
struct WallPinned {
  WallPinned() { plat::testclock::SetWall(1765929600); }
  ~WallPinned() { plat::testclock::ClearWall(); }
};

}  // namespace unptest
