// Random U-files of the generator, each damaged a few random ways, unpacked into the
// directory where the undamaged file's set stands and then converted to RINEX:
// - the undamaged set's RINEX holds every true epoch, in its own week, or Skeldorn said
//   which ones the B-file cannot date;
// - a run that fails leaves that set byte for byte;
// - a run whose outputs differ from the set says so by status 3 and names a byte;
// - every epoch of the damaged run's B-file reaches the RINEX, at a true time, or its skip
//   is counted and named.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "platform/Clock.h"
#include "support/Property.h"
#include "unpacker/Harness.h"

using namespace unptest;

namespace {

constexpr int kWeek = 2450;
const std::string kU = "UKLB1A26.349";

enum Kind {
  kBitFlip,
  kTwoBits,  // two bits of one byte: a change no checksum of the format can miss
  kDrop,     // a byte taken out
  kInsert,   // a byte put in
  kZeros,
  kOnes,        // a run of 0xFF
  kCopy,        // a stretch copied over another
  kSwapEpochs,  // two epoch records swap places in the stream
  kMoveEpoch,   // an epoch record taken out and put back after a later one
  kSwapSectors,
  kMoveSector,  // a sector taken out and put back elsewhere
  kKinds
};
const char* const kKindNames[] = {"bit flip",        "two bits of a byte", "byte dropped",
                                  "byte inserted",   "zero run",           "0xFF run",
                                  "stretch copied",  "epochs swapped",     "epoch moved",
                                  "sectors swapped", "sector moved"};

struct Mutation {
  int kind = 0;
  int a = 0, b = 0;  // places, in millionths of the file, the stream or the list of epochs
  int length = 1;
  int bits = 1;
};

// A whole number of [lo, hi) drawn from the whole range in every case (rapidcheck's own
// ranges grow with the case number), shrinking towards lo.
rc::Gen<int> Any(int lo, int hi) {
  return rc::gen::resize(rc::kNominalSize, rc::gen::inRange(lo, hi));
}

rc::Gen<Mutation> AMutation() {
  return rc::gen::build<Mutation>(
      rc::gen::set(&Mutation::kind, Any(0, kKinds)), rc::gen::set(&Mutation::a, Any(0, 1000000)),
      rc::gen::set(&Mutation::b, Any(0, 1000000)), rc::gen::set(&Mutation::length, Any(1, 1200)),
      rc::gen::set(&Mutation::bits, Any(0, 8)));
}

std::size_t Scale(int millionths, std::size_t n) {
  return n == 0
             ? 0
             : std::min(n - 1, static_cast<std::size_t>(static_cast<double>(millionths) * n / 1e6));
}

// Applies the mutation; a description of what it did, or "" when it had nothing to act on.
std::string Apply(const Mutation& m, std::vector<std::uint8_t>& u, const ufg::Truth& t,
                  bool structureKept) {
  const std::size_t n = u.size();
  const std::size_t at = Scale(m.a, n), from = Scale(m.b, n);
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(m.length), n - at);
  std::ostringstream d;
  d << kKindNames[m.kind];
  switch (m.kind) {
    case kBitFlip:
      u[at] ^= static_cast<std::uint8_t>(1u << (m.bits % 8));
      d << " at byte " << at << " bit " << m.bits % 8;
      break;
    case kTwoBits:
      u[at] ^= static_cast<std::uint8_t>((1u << (m.bits % 8)) |
                                         (1u << ((m.bits + 1 + m.length % 7) % 8)));
      d << " at byte " << at;
      break;
    case kDrop:
      u.erase(u.begin() + static_cast<long>(at));
      d << " at byte " << at;
      break;
    case kInsert:
      u.insert(u.begin() + static_cast<long>(at), static_cast<std::uint8_t>(m.b));
      d << " at byte " << at;
      break;
    case kZeros:
    case kOnes:
      std::fill(u.begin() + static_cast<long>(at), u.begin() + static_cast<long>(at + len),
                m.kind == kZeros ? 0 : 0xFF);
      d << " of " << len << " bytes at byte " << at;
      break;
    case kCopy: {
      const std::size_t l = std::min({len, n - from});
      std::vector<std::uint8_t> bytes(u.begin() + static_cast<long>(from),
                                      u.begin() + static_cast<long>(from + l));
      std::copy(bytes.begin(), bytes.end(), u.begin() + static_cast<long>(at));
      d << ": " << l << " bytes from byte " << from << " to byte " << at;
      break;
    }
    case kSwapEpochs:
    case kMoveEpoch: {
      // Stream offsets of the clean file: only while no earlier change moved its bytes.
      if (!structureKept) return "";
      std::vector<std::size_t> epochs;  // record indices, the last record left out
      for (std::size_t i = 0; i + 1 < t.recordOffsets.size(); ++i)
        if (t.recordKinds[i] == 'B' &&
            u[static_cast<std::size_t>(FileOffset(t.recordOffsets[i] + 1))] == 'R')
          epochs.push_back(i);
      if (epochs.size() < 2) return "";
      std::size_t i = Scale(m.a, epochs.size() - 1);
      std::size_t j = i + 1 + Scale(m.b, epochs.size() - 1 - i);
      const auto range = [&](std::size_t r) {
        return std::pair<std::size_t, std::size_t>(
            static_cast<std::size_t>(t.recordOffsets[epochs[r]]),
            static_cast<std::size_t>(t.recordOffsets[epochs[r] + 1]));
      };
      std::vector<std::uint8_t> s = StreamOf(u);
      const auto [a0, a1] = range(i);
      const auto [b0, b1] = range(j);
      const std::vector<std::uint8_t> A(s.begin() + static_cast<long>(a0),
                                        s.begin() + static_cast<long>(a1));
      const std::vector<std::uint8_t> mid(s.begin() + static_cast<long>(a1),
                                          s.begin() + static_cast<long>(b0));
      const std::vector<std::uint8_t> B(s.begin() + static_cast<long>(b0),
                                        s.begin() + static_cast<long>(b1));
      std::vector<std::uint8_t> r;
      if (m.kind == kSwapEpochs) {
        r = B;
        r.insert(r.end(), mid.begin(), mid.end());
        r.insert(r.end(), A.begin(), A.end());
      } else {
        r = mid;
        r.insert(r.end(), B.begin(), B.end());
        r.insert(r.end(), A.begin(), A.end());
      }
      std::copy(r.begin(), r.end(), s.begin() + static_cast<long>(a0));
      PutStream(u, s);
      d << ": epoch " << i << " and epoch " << j;
      break;
    }
    case kSwapSectors:
    case kMoveSector: {
      const std::size_t sectors = n / 512;
      if (sectors < 2) return "";
      const std::size_t i = Scale(m.a, sectors), j = Scale(m.b, sectors);
      if (i == j) return "";
      std::vector<std::vector<std::uint8_t>> v;
      for (std::size_t k = 0; k < sectors; ++k)
        v.emplace_back(u.begin() + static_cast<long>(512 * k),
                       u.begin() + static_cast<long>(512 * (k + 1)));
      if (m.kind == kSwapSectors) {
        std::swap(v[i], v[j]);
      } else {
        const std::vector<std::uint8_t> moved = v[i];
        v.erase(v.begin() + static_cast<long>(i));
        v.insert(v.begin() + static_cast<long>(j), moved);
      }
      for (std::size_t k = 0; k < sectors; ++k)
        std::copy(v[k].begin(), v[k].end(), u.begin() + static_cast<long>(512 * k));
      d << ": sector " << i << " and sector " << j;
      break;
    }
  }
  return d.str();
}

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;
Snapshot Snap(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir))
    s[e.path().filename().string()] = ReadBytes(e.path());
  return s;
}

// The data outputs, the report left out; the E-file's ephemerides as a set (a sector moved
// whole may bring them in another order, which no file of the format can tell).
Snapshot Data(Snapshot s, const std::vector<std::string>& names) {
  s.erase(names[unpk::kOutZ]);
  auto& e = s[names[unpk::kOutE]];
  std::vector<std::vector<std::uint8_t>> recs;
  for (std::size_t at = 0; at + 129 <= e.size(); at += 129)
    recs.emplace_back(e.begin() + static_cast<long>(at), e.begin() + static_cast<long>(at + 129));
  std::sort(recs.begin(), recs.end());
  std::vector<std::uint8_t> sorted;
  for (const auto& r : recs) sorted.insert(sorted.end(), r.begin(), r.end());
  e = sorted;
  return s;
}

std::vector<std::string> WarningLines(const std::string& z) {
  std::vector<std::string> v;
  std::istringstream in(z);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  WARNING:", 0) == 0) v.push_back(l);
  return v;
}

// The B-file offsets of its epochs.
std::vector<long> EpochOffsets(const BFile& b) {
  std::vector<long> v;
  long at = 90;
  const long ch = 4 + 31L * b.header[47];
  for (const BEpoch& e : b.epochs) {
    v.push_back(at);
    at += unpk::kEpochHeaderSize + ch * e.header.numChannels;
  }
  return v;
}

long SkippedCount(const std::string& warnings) {
  const std::size_t at = warnings.find(" of the B-File\n");
  if (at == std::string::npos) return 0;
  const std::size_t start = warnings.rfind('\n', at);
  std::istringstream in(warnings.substr(start == std::string::npos ? 0 : start + 1));
  long n = 0;
  in >> n;
  return n;
}

}  // namespace

SUITE_PROPERTY(UFileDamage, NoDamageIsSilentAndNoGoodDataIsLostToIt, 150, ()) {
  WallPinned wall;
  ufg::Options o;
  o.week = kWeek;
  o.epochVersion = *rc::gen::element(7, 9, 79);
  o.interval = *rc::gen::element(1.0, 5.0, 30.0);
  const int epochs = *Any(6, 60);
  o.duration = o.interval * (epochs - 1);
  o.startTime = *rc::gen::element(302400.0, 3600.0, 604800.0 - o.interval * (epochs / 2));
  const int session = *Any(0, 5);
  if (session == 1) o.sessionGap = 3600;
  if (session == 2) o.sessionGap = 200000;
  if (session == 3) o.sessionGap = 400000;
  if (session == 4) o.weekGap = 1;
  o.positionEvery = *rc::gen::element(0, 10, 3);
  o.eventEvery = *rc::gen::element(0, 30, 7);
  o.markEvery = *rc::gen::element(0, 60, 5);
  o.siteRecord = *rc::gen::arbitrary<bool>();
  o.headerRecord = *rc::gen::arbitrary<bool>();
  o.almanacs = *rc::gen::arbitrary<bool>();
  ufg::Truth t;
  std::vector<std::uint8_t> clean;
  RC_ASSERT(ufg::Generate(o, clean, &t));
  RC_LOG() << "version " << o.epochVersion << ", " << epochs << " epochs every " << o.interval
           << " s from " << o.startTime << " s, session gap " << o.sessionGap << " s, week gap "
           << o.weekGap << ", kinds " << o.positionEvery << "/" << o.eventEvery << "/"
           << o.markEvery << " site " << o.siteRecord << " header " << o.headerRecord
           << " almanacs " << o.almanacs << ", " << clean.size() << " bytes\n";

  ScratchDir d("prop");
  RecordingHost host;
  const RunResult good = Convert(d, kU, clean, kWeek, host, false, nullptr, 0);
  RC_ASSERT(good.complete);
  const fs::path out = d / "out";
  const fs::path bFile = out / good.names[unpk::kOutB], eFile = out / good.names[unpk::kOutE];
  std::set<std::string> truth;
  for (const ufg::EpochTruth& e : t.epochs) truth.insert(EpochLine(e.week, e.time));
  // Undamaged: every epoch in the RINEX, or Skeldorn's report says why not.
  const RinexRun goodRinex = ToRinex(bFile, eFile, d / "rnx0");
  RC_ASSERT(goodRinex.ok);
  RC_ASSERT(std::is_sorted(goodRinex.epochLines.begin(), goodRinex.epochLines.end()));
  for (const std::string& l : goodRinex.epochLines) RC_ASSERT(truth.count(l) == 1u);
  if (goodRinex.epochLines.size() < t.epochs.size()) {
    RC_ASSERT(good.status == unpk::C_ConversionDriver::kJobWarnings);
    RC_ASSERT(good.zText.find("the B-File cannot tell") != std::string::npos);
  } else {
    RC_ASSERT(good.status == unpk::C_ConversionDriver::kJobOk);
  }
  const Snapshot stood = Snap(out);

  std::vector<std::uint8_t> u = clean;
  const auto mutations =
      *rc::gen::container<std::vector<Mutation>>(static_cast<std::size_t>(*Any(1, 4)), AMutation());
  // Moves of records first, on the stream as generated; then sectors; then bytes.
  std::vector<Mutation> ordered = mutations;
  std::stable_sort(ordered.begin(), ordered.end(), [](const Mutation& a, const Mutation& b) {
    const auto rank = [](int k) {
      return k == kSwapEpochs || k == kMoveEpoch ? 0 : k >= kSwapSectors ? 1 : 2;
    };
    return rank(a.kind) < rank(b.kind);
  });
  bool structureKept = true;
  // Epochs moved whole are the only change: their places, at most, are lost.
  bool onlyMoved = true;
  long displaced = 0;
  std::vector<std::pair<std::size_t, std::size_t>> touched;
  for (const Mutation& m : ordered) {
    // Two changes to one record can undo each other in its checksum, which no reader
    // could see: the byte changes keep a record's length apart.
    if (m.kind < kSwapEpochs) {
      const std::size_t lo = Scale(m.a, u.size()), hi = lo + static_cast<std::size_t>(m.length);
      constexpr std::size_t kApart = 2100;
      if (std::any_of(touched.begin(), touched.end(), [&](const auto& r) {
            return lo < r.second + kApart && r.first < hi + kApart;
          }))
        continue;
      touched.emplace_back(lo, hi);
      if (m.kind == kCopy)
        touched.emplace_back(Scale(m.b, u.size()), Scale(m.b, u.size()) + m.length);
    }
    const std::string what = Apply(m, u, t, structureKept);
    if (!what.empty()) {
      RC_LOG() << what << "\n";
      if (m.kind == kSwapEpochs || m.kind == kMoveEpoch)
        displaced += m.kind == kSwapEpochs ? 2 : 1;
      else
        onlyMoved = false;
    }
    if (m.kind == kSwapEpochs || m.kind == kMoveEpoch) structureKept = false;
  }
  RC_PRE(u != clean);

  RecordingHost host2;
  const RunResult bad = Convert(d, kU, u, kWeek, host2, false, nullptr, 0);
  const int status = bad.started ? bad.status : unpk::C_ConversionDriver::kJobFailed;
  RC_LOG() << "status " << status << "\n" << bad.zText;
  RC_ASSERT(status == 0 || status == 1 || status == 3);
  const Snapshot now = Snap(out);
  if (status == unpk::C_ConversionDriver::kJobFailed) {
    RC_ASSERT(now == stood);
    return;
  }
  // Zeros from the last sector's first change on read as a file that ends sooner: its
  // padding, which no reader can tell from lost records.
  const std::size_t first = static_cast<std::size_t>(
      std::mismatch(u.begin(), u.end(), clean.begin(), clean.end()).first - u.begin());
  const bool endsSooner = u.size() == clean.size() && first >= u.size() - 512 &&
                          std::all_of(u.begin() + static_cast<long>(first), u.end(),
                                      [](std::uint8_t c) { return c == 0; });
  if (!endsSooner && Data(now, good.names) != Data(stood, good.names)) {
    RC_ASSERT(status == unpk::C_ConversionDriver::kJobWarnings);
    const auto lines = WarningLines(bad.zText);
    RC_ASSERT(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find(" byte ") != std::string::npos ||
             l.find("ends inside a sector") != std::string::npos;
    }));
  }
  if (status == unpk::C_ConversionDriver::kJobWarnings)
    RC_ASSERT(bad.zText.rfind("U-File: Translation WARNING\n", 0) == 0u);

  // Every epoch of the B-file reaches the RINEX at a true time, or its skip is counted. (No
  // epoch left whole leaves no B-file: a change the report has named above.)
  if (!fs::exists(bFile)) return;
  const BFile b = ReadBFile(bFile);
  RC_ASSERT(b.ok);
  if (b.epochs.empty() || !fs::exists(eFile) || fs::file_size(eFile) == 0) return;
  const RinexRun x = ToRinex(bFile, eFile, d / "rnx1");
  RC_LOG() << x.warnings << x.errors;
  if (!x.ok) {
    RC_ASSERT(!x.errors.empty());
    return;
  }
  RC_ASSERT(std::adjacent_find(x.epochLines.begin(), x.epochLines.end(), std::greater_equal<>()) ==
            x.epochLines.end());
  for (const std::string& l : x.epochLines) RC_ASSERT(truth.count(l) == 1u);
  const long skipped = SkippedCount(x.warnings);
  RC_ASSERT(static_cast<long>(x.epochLines.size()) + skipped == static_cast<long>(b.epochs.size()));
  RC_ASSERT(x.skipped == (skipped > 0));
  if (onlyMoved)
    RC_ASSERT(static_cast<long>(x.epochLines.size()) + displaced >=
              static_cast<long>(goodRinex.epochLines.size()));
  const std::vector<long> at = EpochOffsets(b);
  for (std::size_t p = x.warnings.find("epoch at byte "); p != std::string::npos;
       p = x.warnings.find("epoch at byte ", p + 1)) {
    const long named = std::atol(x.warnings.c_str() + p + 14);
    RC_ASSERT(std::binary_search(at.begin(), at.end(), named));
  }
}
