// folders: unpacker common platform
// Random and mutated U-files through the reader, the epoch decoders, the satellite
// positions, the position fix and the raw-file record packing.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "unpacker/Klburead.h"
#include "unpacker/Klbwrite.h"
#include "unpacker/Possolve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  unpk::C_RkFileReader reader(f, 2450);
  bool disordered = false;
  if (reader.PreScan(disordered)) {
    if (data[0] & 1) reader.SortSectors();
    unpk::EphemerisTable table;
    unpk::C_PositionSolver solver(table);
    solver.Reset();
    unpk::SiteInfoRec site;
    site.SetDefaults();
    static unpk::RkRecord rec;
    std::uint8_t packed[unpk::kChannelRecSize];
    for (int n = 0; n < 100000; ++n) {
      int kind = -1;
      if (!reader.ReadNextRecord(kind, rec)) {
        const int e = reader.TakeError();
        if (unpk::C_RkFileReader::ReadingGoesOn(e)) continue;
        break;
      }
      switch (kind) {
        case unpk::kSiteInfo: site.FillFromSiteRecord(rec.buf, static_cast<long>(size), false); break;
        case unpk::kEphemeris:
          if (rec.buf[128] <= unpk::kMaxEphPrn) std::memcpy(table.bytes[rec.buf[128]], rec.buf, unpk::kEphemerisSize);
          break;
        case unpk::kEpochV7:
        case unpk::kEpochV9: {
          if (kind == unpk::kEpochV7) solver.SolveEpochV7(rec.epoch, rec.channels, rec.numChannels);
          else solver.UpdateAnglesV9(rec.epoch, rec.channels, rec.numChannels);
          std::uint8_t hdr[unpk::kEpochHeaderSize];
          unpk::PackEpochHeader(rec.epoch, hdr);
          for (int i = 0; i < rec.numChannels; ++i) unpk::PackChannel(rec.channels[i], 3, packed);
          break;
        }
        default: break;
      }
    }
  }
  std::fclose(f);
  return 0;
}
