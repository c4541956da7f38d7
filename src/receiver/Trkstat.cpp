#include "receiver/Trkstat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/Diagnost.h"

namespace trkstat {
namespace {

bool Tracked(const Row& r) { return r[kStatCa] == 2 || r[kStatP1] == 2 || r[kStatP2] == 2; }

}  // namespace

C_TrackingGrid::C_TrackingGrid() {
  for (auto& r : values_) r.fill(-1);
  for (auto& r : shown_) r.fill(-1);
  std::memset(&prevChs_, 0, sizeof prevChs_);
  std::memset(&prevSvi_, 0, sizeof prevSvi_);
}

void C_TrackingGrid::ResetChannels() {
  for (int c = 0; c < kChannels; ++c) {
    values_[c].fill(-1);
    values_[c][kChan] = c + 1;
  }
}

bool C_TrackingGrid::ShowChannels(const ChsReplyRec& chs) {
  if (anyChs_ && std::memcmp(&chs, &prevChs_, sizeof chs) == 0) return false;
  const int count = std::min<int>(chs.satCount, kChannels);
  const int signals = std::min<int>(chs.signalCount, 3);
  for (int c = 0; c < count; ++c) {
    Row& r = values_[c];
    r[kChan] = c + 1;
    r[kPrn] = chs.prn[c];
    int el = chs.satValueB[c], az = chs.satValueA[c];
    // A value out of its range is a damaged reply: show nothing rather than a wrong angle.
    if (el < -90 || el > 90 || az < 0 || az > 360) {
      DiagPrintf(100, 100, true, "Tracking: channel %d elevation %d azimuth %d out of range, skipped\n", c + 1,
                 el, az);
      el = az = -1;
    }
    r[kEl] = el;
    r[kAz] = az;
    for (int s = 0; s < signals; ++s) {
      const int status = chs.sigValueA[c][s];
      r[kStatCa + s] = status;
      r[kSnrCa + s] = static_cast<int>(std::trunc(chs.sigValueB[c][s] + 0.5));
      r[kCntCa + s] = status == 2 ? chs.sigValueC[c][s] : -1;
    }
    if (!Tracked(r)) r[kEl] = r[kAz] = -1;
  }
  prevChs_ = chs;
  anyChs_ = true;
  return true;
}

bool C_TrackingGrid::ShowSatelliteInfo(const SviReplyRec& svi) {
  if (anySvi_ && std::memcmp(&svi, &prevSvi_, sizeof svi) == 0) return false;
  const int count = std::min(svi.satCount, 24);
  for (int i = 0; i < count; ++i) {
    for (Row& r : values_) {
      if (r[kPrn] == svi.prn[i]) {
        r[kUra] = svi.value6[i];
        r[kHealth] = svi.value5[i];
        break;
      }
    }
  }
  for (Row& r : values_)
    if (!Tracked(r)) r[kUra] = r[kHealth] = -1;
  prevSvi_ = svi;
  anySvi_ = true;
  return true;
}

std::string C_TrackingGrid::CellText(const Row& r, int column) {
  auto number = [](int v) { return v == -1 ? std::string() : std::to_string(v); };
  switch (column) {
    case kColChan: return number(r[kChan]);
    case kColPrn: return number(r[kPrn]);
    case kColSnrCa:
    case kColSnrP1:
    case kColSnrP2: {
      const int s = column - kColSnrCa;
      switch (r[kStatCa + s]) {
        case 0: return "SRC";
        case 1: return "SNF";
        case 2: return number(r[kSnrCa + s]);
        default: return {};
      }
    }
    case kColCntCa:
    case kColCntP1:
    case kColCntP2: return number(r[kCntCa + (column - kColCntCa)]);
    case kColEl: return number(r[kEl]);
    case kColAz: return number(r[kAz]);
    case kColUra: return number(r[kUra]);
    case kColHealth: return number(r[kHealth]);
    default: return {};
  }
}

RowColour C_TrackingGrid::Colour(const Row& r) {
  if (r[kChan] == -1) return kGrey;
  return r[kPrn] > 32 ? kRed : kBlack;
}

bool C_TrackingGrid::CellChanged(int channel, int column) const {
  return CellText(values_[channel], column) != CellText(shown_[channel], column);
}

}  // namespace trkstat
