#include "unpacker/Harness.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include <atomic>
#include <cstdio>

#include "common/Gnsstime.h"
#include "converter/Cnvjob.h"
#include "converter/Cnvsetng.h"
#include "unpacker/Rawrecs.h"

namespace unptest {

ScratchDir::ScratchDir(const std::string& tag) {
  std::random_device rd;
  path = fs::temp_directory_path() / ("unpk_" + tag + "_" + std::to_string(rd()));
  fs::create_directories(path);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  const std::string s = ReadText(p);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

BFile ReadBFile(const fs::path& p) {
  BFile f;
  const std::vector<std::uint8_t> b = ReadBytes(p);
  if (b.size() < 90) return f;
  std::copy(b.begin(), b.begin() + 90, f.header);
  const int m = b[47];
  const std::size_t chSize = 4 + 31 * static_cast<std::size_t>(m);
  std::size_t pos = 90;
  while (pos + unpk::kEpochHeaderSize <= b.size()) {
    BEpoch e;
    unpk::UnpackEpochHeader(&b[pos], e.header);
    pos += unpk::kEpochHeaderSize;
    for (int i = 0; i < e.header.numChannels; ++i) {
      if (pos + chSize > b.size()) return f;
      unpk::BChannelRec c;
      unpk::UnpackChannel(&b[pos], m, c);
      e.channels.push_back(c);
      pos += chSize;
    }
    f.epochs.push_back(e);
  }
  f.ok = pos == b.size();
  return f;
}

RunResult Convert(const ScratchDir& dir, const std::string& uName, const std::vector<std::uint8_t>& ufile,
                  int gpsWeek, RecordingHost& host, bool sort, const std::string* templ, int workers) {
  RunResult r;
  fs::create_directories(dir.path / "in");
  fs::create_directories(dir.path / "out");
  ufg::WriteFile((dir.path / "in" / uName).string(), ufile);
  unpk::C_RIOFiles files;
  files.readerWeekNow = gpsWeek;
  files.inputDir = (dir.path / "in").string();
  files.inputName = uName;
  files.outputDir = (dir.path / "out").string();
  files.MakeOutputNames(false, templ, &host);
  r.names.assign(files.names, files.names + unpk::kOutCount);
  if (!files.OpenInput(host)) return r;
  bool disordered = false;
  files.Reader()->PreScan(disordered);
  if (sort) files.Reader()->SortSectors();
  unpk::C_ConversionDriver drv(files, host);
  drv.commandLine = true;
  drv.workers = workers;
  r.started = drv.StartConversion();
  if (!r.started) return r;
  r.complete = drv.RunToEnd();
  r.verdictOk = drv.VerdictOk();
  r.status = drv.JobStatus();
  drv.CloseFiles();
  r.zText = ReadText(dir.path / "out" / r.names[unpk::kOutZ]);
  return r;
}

std::vector<std::uint8_t> StreamOf(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> s;
  for (std::size_t at = 0; at + 4 < file.size(); at += 512)
    s.insert(s.end(), file.begin() + static_cast<long>(at + 4),
             file.begin() + static_cast<long>(std::min(file.size(), at + 512)));
  return s;
}

void PutStream(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& stream) {
  for (std::size_t i = 0; i < stream.size(); ++i)
    file[static_cast<std::size_t>(FileOffset(static_cast<long>(i)))] = stream[i];
}

void MoveRecord(std::vector<std::uint8_t>& file, long from, long to, long at) {
  std::vector<std::uint8_t> s = StreamOf(file);
  std::rotate(s.begin() + from, s.begin() + to, s.begin() + at);
  PutStream(file, s);
}

std::string EpochLine(int week, double tow) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToCalendar(week, tow + 1e-9, y, mo, d, h, mi, s);
  char line[40];
  std::snprintf(line, sizeof line, " %02d%3d%3d%3d%3d%11.7f  0", y % 100, mo, d, h, mi, s);
  return line;
}

RinexRun ToRinex(const fs::path& bFile, const fs::path& eFile, const fs::path& dir) {
  RinexRun r;
  fs::create_directories(dir);
  const std::string b = bFile.string(), e = eFile.string();
  const std::string out = dir.string(), obs = (dir / "OUT.26O").string();
  ResetConverterSettings();
  ConverterJob job;
  job.reportError = [&](const std::string& text, const std::string& caption) {
    r.errors += caption + ": " + text + "\n";
  };
  job.reportWarning = [&](const std::string& text, const std::string&) {
    r.warnings += text + "\n";
  };
  const char* argv[] = {"Brenquad", "-I", b.c_str(), e.c_str(), "-O",
                        "OUT.26O",  "-N", "OUT.26N", "-T",      out.c_str()};
  if (job.ParseCommandLine(10, argv) && job.PrepareObsNavJob()) {
    std::atomic<bool> stop{false};
    ConverterJob::MetProblem met;
    job.RunConversion(stop, nullptr, met);
    r.ok = job.FinishOutputs();
    r.skipped = job.recordsSkipped;
  }
  job.CloseJobFiles();
  const std::string text = ReadText(obs);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(at, end - at);
    if (l.size() > 29 && l[0] == ' ' && l.compare(26, 3, "  0") == 0 &&
        l.find("END OF HEADER") == std::string::npos)
      r.epochLines.push_back(l.substr(0, 29));
    at = end + 2;
  }
  return r;
}

}  // namespace unptest
