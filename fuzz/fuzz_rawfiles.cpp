// folders: converter common platform
// Random and mutated raw files through the RINEX converter's readers: the B-file's scan,
// index and epochs into the observation writer; the E-file's index into the navigation
// writers; the S-, ion and met files; the header/option job file. The first byte picks the
// reader; for a B-file beside an E-file (6) the rest splits at the first "EFIL".
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "common/Rxhdrmgr.h"
#include "converter/Cnvjob.h"
#include "converter/Rawread.h"
#include "converter/Rnxwrite.h"

namespace {

std::FILE* Sink() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// The bytes as a file the readers may seek in (they never write it).
std::FILE* AsFile(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kNone = 0;
  return fmemopen(const_cast<std::uint8_t*>(size ? data : &kNone), size ? size : 1, "rb");
}

void Navigation(C_KlbNavReader& nav) {
  RinexNavHeaderRec h;
  const int gps = RinexNavOpen("Brenquad", 1, Sink(), h);
  const int glo = RinexGlonassNavOpen("Brenquad", Sink(), h);
  EFileEphemerisRec rec;
  for (int n = 0; n < 100000 && nav.NextEphemeris(rec); ++n) {
    if (rec.prn >= 1 && rec.prn <= 32)
      RinexNavWriteRecord(gps, rec.prn, DecodeGpsEphemeris(rec));
    else if (rec.prn > 32)
      RinexGlonassNavWriteRecord(glo, rec.prn, DecodeGlonassEphemeris(rec));
  }
  RinexNavClose(gps);
  RinexGlonassNavRewriteHeader(glo, h);
  RinexGlonassNavClose(glo);
}

void Observations(std::FILE* b, C_KlbNavReader& nav, std::uint8_t flags) {
  static std::FILE* index = std::tmpfile();
  if (!index || ftruncate(fileno(index), 0) != 0) return;
  std::rewind(index);
  BFileReaderRec r;
  if (!BFileScan(r, b, true, index, true)) {
    BFileTakeError(r);
    return;
  }
  if (nav.EntryCount() > 0 && BFileLastEpochIndex(r) >= 0) {
    nav.ResolveWeeks(r.firstWeek, r.firstTime);
    nav.HoldsTimeOf(r.firstWeek, r.firstTime, r.lastWeek, r.lastTime);
  }
  RinexObsHeaderRec h;
  JobSiteInfo site;
  IonFileRec ion;
  AssembleObsHeader(h, r, nav, site, ion);
  SelectObservationTypes(h, r.header.obsConfig, flags & 2);
  const int slot = RinexObsOpen(Sink(), "Brenquad", h.firstWeek, h.firstSeconds, r.header.obsConfig,
                                ConverterJob::StrengthFamily(r.header.receiverType), flags & 4,
                                flags & 8, flags & 16);
  RinexObsWriteHeader(slot, h);
  BEpochHeaderRec epoch;
  static BChannelRec channels[kMaxEpochChannels];
  const std::int64_t last = BFileLastEpochIndex(r);
  for (std::int64_t i = 0; i <= last; ++i) {
    int week = 0;
    if (!BFileReadEpoch(r, i, epoch, channels, &week)) break;
    RinexObsDateNextEpoch(slot, h.firstWeek + (week - r.firstWeek), epoch.timeOfWeek);
    RinexObsWriteEpoch(slot, epoch, channels);
  }
  int fw = 0, lw = 0;
  double ft = 0, lt = 0;
  RinexObsWrittenEpochs(slot, fw, ft, lw, lt);
  RinexObsRewriteHeaderTimes(slot);
  RinexObsClose(slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int mode = data[0] % 7;
  const std::uint8_t flags = data[1];
  data += 2;
  size -= 2;
  switch (mode) {
    case 0:
    case 6: {
      std::size_t bSize = size;
      C_KlbNavReader nav;
      std::FILE* e = nullptr;
      if (mode == 6) {
        const std::string_view all(reinterpret_cast<const char*>(data), size);
        const std::size_t at = all.find("EFIL");
        if (at != std::string_view::npos) {
          bSize = at;
          e = AsFile(data + at + 4, size - at - 4);
          if (e) nav.BuildIndex(e);
        }
      }
      if (std::FILE* b = AsFile(data, bSize)) {
        Observations(b, nav, flags);
        std::fclose(b);
      }
      if (e) std::fclose(e);
      break;
    }
    case 1: {
      std::FILE* e = AsFile(data, size);
      if (!e) break;
      C_KlbNavReader nav;
      if (nav.BuildIndex(e)) {
        nav.ResolveWeeks(1200 + flags, 302400);
        nav.HoldsTimeOf(1200 + flags, 0, 1200 + flags, 600000);
        Navigation(nav);
      }
      std::fclose(e);
      break;
    }
    case 2: {
      std::FILE* s = AsFile(data, size);
      if (!s) break;
      JobSiteInfo site;
      ReadJobSiteInfo(s, site);
      std::fclose(s);
      break;
    }
    case 3: {
      std::FILE* f = AsFile(data, size);
      if (!f) break;
      IonFileRec ion;
      if (ReadIonFile(ion, f)) IonFileProblem(ion);
      std::fclose(f);
      break;
    }
    case 4: {
      std::FILE* f = AsFile(data, size);
      if (!f) break;
      RinexMetHeaderRec h;
      const int slot = RinexMetOpen("Brenquad", Sink(), h);
      brenquad::C_KlbMetReader met;
      met.Open(f, 1200 + flags, 0, flags & 1 ? 18 : 0);
      int error = 0, week = 0;
      long line = 0;
      double sec = 0, p = 0, t = 0, hmd = 0;
      char sensor[32];
      for (int n = 0;
           n < 100000 && met.ReadRecord(error, line, sensor, sizeof sensor, week, sec, p, t, hmd);
           ++n)
        RinexMetWriteRecord(slot, week, sec, p, t, hmd);
      if (error != 0) brenquad::C_KlbMetReader::ErrorText(error);
      RinexMetClose(slot);
      std::fclose(f);
      break;
    }
    case 5: {
      // A job file that reads is written out whole and reads back.
      std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
      C_RINEXHeaderMgr mgr;
      mgr.SetKeepSFileOverride(flags & 1);
      int lines = 0;
      if (!mgr.ReadAll(in, lines)) {
        mgr.TakeLastError();
        break;
      }
      std::string text;
      if (!mgr.WriteAll(text)) break;
      std::istringstream again(text);
      C_RINEXHeaderMgr back;
      back.SetKeepSFileOverride(flags & 1);
      if (!back.ReadAll(again, lines)) std::abort();
      break;
    }
  }
  return 0;
}
