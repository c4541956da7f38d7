#pragma once
// The tracking status grid: 12 channels x 15 values from the CHS and SVI replies, and the
// text and colour of each cell, without the window.
#include <array>
#include <string>

#include "link/Rxdecrecs.h"

namespace trkstat {

inline constexpr int kChannels = 12;
// Value columns of a channel row (-1 means empty).
enum Value {
  kChan, kPrn, kStatCa, kStatP1, kStatP2, kSnrCa, kSnrP1, kSnrP2, kCntCa, kCntP1, kCntP2,
  kEl, kAz, kUra, kHealth, kValues
};
// Grid columns as the window lays them out (column 0 the channel panel).
enum Column {
  kColChan, kColPrn, kColSnrCa, kColSnrP1, kColSnrP2, kColCntCa, kColCntP1, kColCntP2,
  kColEl, kColAz, kColUra, kColHealth, kColumns
};
enum RowColour { kGrey, kBlack, kRed };

using Row = std::array<int, kValues>;

class C_TrackingGrid {
 public:
  C_TrackingGrid();
  // Row r gets channel number r + 1 and -1 elsewhere.
  void ResetChannels();
  // True when the record differed from the one shown last (then the grid changed).
  bool ShowChannels(const ChsReplyRec& chs);
  bool ShowSatelliteInfo(const SviReplyRec& svi);

  const Row& Values(int channel) const { return values_[channel]; }
  static std::string CellText(const Row& row, int column);
  static RowColour Colour(const Row& row);

  // Marks what the window wrote: cells whose text differs from the shown row need a rewrite.
  bool CellChanged(int channel, int column) const;
  void MarkShown(int channel) { shown_[channel] = values_[channel]; }

 private:
  std::array<Row, kChannels> values_{};
  std::array<Row, kChannels> shown_{};
  ChsReplyRec prevChs_{};
  SviReplyRec prevSvi_{};
  bool anyChs_ = false, anySvi_ = false;
};

}  // namespace trkstat
