// Uploads through the program drawn at random: any size against the server's buffer, any
// rate, pacing, receive buffer and time-out, and a server that stops reading at any point
// or never. A moving upload arrives whole with status 0; a stalled one fails, says so, and
// leaves the server's other file alone, within the bound the README gives.
//
// Each case runs one to three uploads side by side; a draw is kept to what ends within a
// minute. SUITE_PROPERTY_CASES=40 ctest -R UploadsProperty runs more.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "UploadTable.h"
#include "support/Property.h"

using namespace ftptest;

namespace {

enum class Pacing { Steady, Bursts, Line };

// What the program takes the server's side to hold at the most: twice the widest window it
// offered, the first one included (64 kB, before the server narrows its buffer), or, as
// the machine gives, what a slow reader's buffer grows to; and the pacing line's chunk.
double MayHold(const UploadRow& r) {
  const double kernel = r.rcvbuf ? std::max(2.0 * r.rcvbuf, 131072.0) : 262144.0 + 2.0 * r.PaceForLimits();
  return kernel + (r.relay ? 65536.0 : 0.0);
}

// Seconds from the stall to the failure at the most: the time-out, libcurl's look-in, and
// one more time-out, or, where the server's window cannot show its reading, the time it
// would take at half its rate to read what it may hold (no more than the file, but the
// steps its window may open by as the last bytes go at the least). The rate is known to
// the program once the server has read well past its buffer for a few seconds; else the
// floor counts.
double StallLimit(const UploadRow& r) {
  const double pace = r.PaceForLimits();
  const bool rateSeen = r.stallAfter >= MayHold(r) + 3.0 * pace;
  const double rate = rateSeen ? pace : 1000.0;
  const double hold = std::max(std::min<double>(r.Size(), MayHold(r)), 4 * 1448 + MayHold(r) / 16);
  return r.timeoutS + 1.0 + std::max<double>(r.timeoutS, hold / (0.5 * rate));
}

// How long the row lasts at the most.
double Lasts(const UploadRow& r) {
  const double pace = r.PaceForLimits();
  if (r.stallAfter >= 0) return r.stallAfter / pace + StallLimit(r) + 3;
  return 1.1 * r.Size() / pace + 3;
}

std::string Describe(const UploadRow& r, Pacing p) {
  char b[200];
  std::snprintf(b, sizeof b, "%zu B at %d B/s %s, buffer %d, time-out %d s, stall %ld", r.Size(), r.rate,
                p == Pacing::Line ? "line" : p == Pacing::Steady ? "steady" : "bursts", r.rcvbuf, r.timeoutS,
                r.stallAfter);
  return b;
}

rc::Gen<UploadRow> AnUpload() {
  return rc::gen::exec([] {
    UploadRow r;
    r.lengths = 0;  // the size is drawn
    r.timeoutS = *rc::gen::elementOf(std::vector<int>{2, 5, 10, 20, 30, 45});
    r.rate = *rc::gen::elementOf(std::vector<int>{0, 1000, 2000, 5000, 20000, 100000, 1000000});
    const Pacing pacing = r.rate == 0 ? Pacing::Steady
                                      : *rc::gen::elementOf(std::vector<Pacing>{Pacing::Steady, Pacing::Bursts,
                                                                                Pacing::Line});
    r.relay = pacing == Pacing::Line;
    if (pacing == Pacing::Steady) r.bursts = 20;
    // A burst no longer apart than half the time-out: a reader that rests longer is slow to
    // the point of a stall.
    if (pacing == Pacing::Bursts) r.bursts = std::max(0.5, 2.0 / r.timeoutS);
    r.rcvbuf = *rc::gen::elementOf(std::vector<int>{0, 8192, 16384});
    // Below, near and above what the server's side takes at once; no more than the server
    // reads in 40 s.
    const double buffer = r.rcvbuf ? 2.0 * r.rcvbuf : 131072.0;
    const double most = std::min(3e6, 40.0 * r.PaceForLimits());
    const int band = *rc::gen::inRange(0, 4);
    const double lo[] = {0, 4097, 0.8 * buffer, 1.3 * buffer}, hi[] = {4097, 0.8 * buffer, 1.3 * buffer, 3e6};
    const double top = std::min(hi[band], most), bottom = std::min(lo[band], top);
    r.bytes = static_cast<std::size_t>(*rc::gen::inRange<long>(static_cast<long>(bottom), static_cast<long>(top) + 1));
    r.stallAfter = -1;
    if (r.bytes > 1 && *rc::gen::inRange(0, 2) == 0) {
      r.stallAfter = *rc::gen::inRange<long>(0, static_cast<long>(r.bytes));
      // Too early for a row of under a minute: as late as the program has seen the rate by
      // then, if there is such a point, else it moves.
      const long seen = static_cast<long>(MayHold(r) + 3.0 * r.PaceForLimits());
      if (Lasts(r) > 50 && seen < static_cast<long>(r.bytes))
        r.stallAfter = seen + r.stallAfter % (static_cast<long>(r.bytes) - seen);
      if (Lasts(r) > 50) r.stallAfter = -1;
    }
    r.name = Describe(r, pacing);
    return r;
  });
}

}  // namespace

namespace ftptest {
// How rapidcheck shows a counterexample.
inline void showValue(const UploadRow& r, std::ostream& os) { os << "{" << r.name << "}"; }
}  // namespace ftptest

// The slowest row of the run so far, printed after each case.
struct Slowest {
  double secs = 0;
  std::string name;
};

SUITE_PROPERTY(Uploads, AMovingUploadArrivesAndAStalledOneFailsWithinItsBound, 8, ()) {
  static Slowest slowest;
  const std::vector<UploadRow> rows =
      *rc::gen::container<std::vector<UploadRow>>(*rc::gen::inRange(1, 4), AnUpload());
  const std::vector<UploadOutcome> got = RunUploadRows(rows);
  std::string faults;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PrintUploadRow(rows[i], got[i]);
    if (got[i].secs > slowest.secs) slowest = {got[i].secs, rows[i].name};
    const std::string f = UploadRowFault(rows[i], got[i], StallLimit(rows[i]) + testsupport::WideSeconds(2.0));
    if (!f.empty()) faults += rows[i].name + ":\n" + f;
  }
  std::printf("slowest row so far: %s, %.1f s\n", slowest.name.c_str(), slowest.secs);
  RC_ASSERT(faults == "");
}
