#pragma once
// The weeks of a B-file's epochs. The file carries the week of its first epoch and each
// epoch's time of week, nothing more: an epoch is dated in the week that puts it after the
// epochs before it, forward within their week (two sessions of one week days apart), into
// the next week only when its time of week lies more than half a week before theirs. Where
// "the epochs before it" stand is the middle of the last few, so that one stray epoch moves
// the week of no epoch after it. The unpacker dates what it writes the same way, and leaves
// out an epoch that this would date in a week not its own.
#include <cstdint>
#include <utility>
#include <vector>

// Whether a time of week can date an epoch at all.
bool BEpochTimeUsable(double timeOfWeek);

class C_BFileEpochDater {
 public:
  explicit C_BFileEpochDater(int firstWeek) : firstWeek_(firstWeek) {}
  // The week an epoch at this (usable) time of week is dated in, after those taken so far.
  int WeekOf(double timeOfWeek) const;
  // Takes an epoch (dated) into the dating of the epochs after it.
  void Take(int week, double timeOfWeek);
  std::int64_t Taken() const { return taken_; }

 private:
  static constexpr int kRecent = 7;
  struct Dated {
    int week = 0;
    double timeOfWeek = 0;
  };
  int firstWeek_;
  Dated recent_[kRecent];  // the last epochs taken, the oldest overwritten first
  std::int64_t taken_ = 0;
};

// How many of a B-file's first epochs decide the week of the first one written.
constexpr int kBFileFirstEpochs = 7;
// Of the first epochs to be written (week and time of week, in file order), which one is
// to be the B-file's first, the week every epoch after it is dated from: the first, unless
// one earlier in time than it dates more of them in their own weeks, so that an epoch out
// of place at the start costs only itself. Those before it are left out.
int BFileFirstEpoch(const std::vector<std::pair<int, double>>& first);

// Of a file's epochs (week and time of week, in file order), those that stand apart: off
// the longest run in time order and more than half a week from the nearest epoch of that
// run before them (after them, for those before the run). Written to a B-file, a run of
// them would date every epoch after it in another week.
std::vector<bool> BFileEpochsApart(const std::vector<std::pair<int, double>>& epochs);

// An epoch's time as one number that orders epochs (microseconds from week 0).
std::int64_t BEpochKey(int week, double timeOfWeek);
