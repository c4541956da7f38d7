#include "unpacker/Convpipe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace unpk {

namespace {

int DefaultWorkers() {
  const unsigned hc = std::thread::hardware_concurrency();
  // The geometry of an epoch is about as much work as its fix on the conversion's
  // thread: two workers keep well ahead of it. More only take the cores that the reader,
  // the fix and the B-file's writer need on a machine that does other work too.
  return hc > 3 ? 2 : 1;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A short spin: the hand-over is usually that close. A long one (it was 2000) burnt, on
// a busy machine, the cores that the stages being waited for needed.
constexpr int kSpins = 64;

}  // namespace

C_RecordPipeline::C_RecordPipeline(C_RkFileReader& reader, int workers) : reader_(reader) {
  table_.Clear();
  auto set = std::make_shared<EphemerisSet>();
  set->Build(table_);
  set_ = std::move(set);
  eof_.error = kErrEof;
  const int n = workers < 0 ? DefaultWorkers() : workers;
  const int slots = n > 0 ? 4 * n + 8 : 1;
  for (int i = 0; i < slots; ++i) {
    // The entries are made by the first Fill, on the reader's thread: the ring is
    // megabytes, and clearing it here would hold up the conversion's own thread.
    ring_.push_back(std::make_unique<Batch>());
  }
  if (n <= 0) return;
  // Workers first: the reader thread consumes records, so it starts only when the
  // rest is in place, and without it everything runs in the caller's thread.
  try {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    threads_.emplace_back([this] { ReaderLoop(); });
  } catch (const std::system_error&) {
    Stop();
    stopped_ = false;
    stop_ = false;
    nextCompute_ = 0;
  }
}

C_RecordPipeline::~C_RecordPipeline() { Stop(); }

void C_RecordPipeline::Stop() {
  stop_ = true;
  stopped_ = true;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& cv : cv_) cv.notify_all();
  }
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

template <class Pred>
void C_RecordPipeline::WaitFor(Role role, Pred ready) {
  for (int i = 0; i < kSpins; ++i) {
    if (ready()) return;
    CpuRelax();
  }
  std::unique_lock<std::mutex> lk(mu_);
  sleepers_[role].fetch_add(1);
  // The time-out only bounds a wait that no state change would end otherwise.
  while (!ready()) cv_[role].wait_for(lk, std::chrono::milliseconds(50));
  sleepers_[role].fetch_sub(1);
}

void C_RecordPipeline::Wake(Role role) {
  if (sleepers_[role].load() == 0) return;
  std::lock_guard<std::mutex> lk(mu_);
  cv_[role].notify_all();
}

void C_RecordPipeline::Fill(Batch& b) {
  if (b.entries.empty()) b.entries.resize(kBatchSize);
  b.count = 0;
  b.last = false;
  b.eph = set_;
  while (b.count < kBatchSize) {
    PipelineEntry& e = b.entries[static_cast<std::size_t>(b.count++)];
    e.kind = -1;
    e.ok = reader_.ReadNextRecord(e.kind, e.rec);
    e.error = e.ok ? 0 : reader_.TakeError();
    ReaderSnapshot& s = e.after;
    reader_.GetTimeSpan(s.startWeek, s.startTime, s.currentWeek, s.currentTime);
    reader_.GetRecordCounts(s.timeTagged, s.ephemerides, s.events, s.almanacs, s.photoMarks);
    int score = 0;
    reader_.GetScanInfo(s.sectors, s.length, score, s.sectorIndex);
    if (!e.ok) {
      if (C_RkFileReader::ReadingGoesOn(e.error)) continue;
      b.last = true;
      return;
    }
    if (e.kind == kEphemeris) {
      // Epochs after this record see it; those before (in this batch) do not.
      const int prn = e.rec.buf[128];
      if (prn <= kMaxEphPrn) {
        std::memcpy(table_.bytes[prn], e.rec.buf, kEphemerisSize);
        auto set = std::make_shared<EphemerisSet>();
        set->Build(table_);
        set_ = std::move(set);
      }
      return;
    }
  }
}

void C_RecordPipeline::Compute(Batch& b) {
  for (int i = 0; i < b.count; ++i) {
    PipelineEntry& e = b.entries[static_cast<std::size_t>(i)];
    if (!e.ok || !e.rec.timeKnown) continue;
    if (e.kind == kEpochV7)
      C_PositionSolver::PrepareV7(*b.eph, e.rec.epoch, e.rec.channels, e.rec.numChannels, e.geo);
    else if (e.kind == kEpochV9)
      C_PositionSolver::PrepareV9(*b.eph, e.rec.epoch, e.rec.channels, e.rec.numChannels, e.geo);
  }
}

void C_RecordPipeline::ReaderLoop() {
  const std::int64_t slots = static_cast<std::int64_t>(ring_.size());
  for (std::int64_t seq = 0;; ++seq) {
    Batch& b = *ring_[static_cast<std::size_t>(seq % slots)];
    WaitFor(kReaderRole, [&] { return stop_.load() || b.state.load() == kFree; });
    if (stop_) return;
    Fill(b);
    b.seq = seq;
    b.state = kFilled;
    if (b.last) lastSeq_ = seq;
    Wake(kWorkerRole);
    // The taker may wait for the end of the file rather than for a batch.
    if (b.last) Wake(kTakerRole);
    if (b.last) return;
  }
}

void C_RecordPipeline::WorkerLoop() {
  const std::int64_t slots = static_cast<std::int64_t>(ring_.size());
  for (;;) {
    const std::int64_t mine = nextCompute_.fetch_add(1);
    Batch& b = *ring_[static_cast<std::size_t>(mine % slots)];
    auto beyondEnd = [&] {
      const std::int64_t last = lastSeq_.load();
      return last >= 0 && mine > last;
    };
    WaitFor(kWorkerRole, [&] {
      return stop_.load() || beyondEnd() || (b.state.load() == kFilled && b.seq.load() == mine);
    });
    if (stop_ || beyondEnd()) return;
    b.state = kComputing;
    Compute(b);
    b.state = kReady;
    Wake(kTakerRole);
  }
}

PipelineEntry& C_RecordPipeline::Next() {
  if (current_ && pos_ < current_->count) return current_->entries[static_cast<std::size_t>(pos_++)];
  if (stopped_) return eof_;
  if (threads_.empty()) {
    if (serialDone_) return eof_;
    Batch& b = *ring_[0];
    Fill(b);
    Compute(b);
    serialDone_ = b.last;
    current_ = &b;
    pos_ = 0;
    return b.entries[static_cast<std::size_t>(pos_++)];
  }
  if (current_) {
    current_->state = kFree;
    current_ = nullptr;
    ++taken_;
    Wake(kReaderRole);
  }
  const std::int64_t last = lastSeq_.load();
  if (last >= 0 && taken_ > last) return eof_;
  const std::int64_t slots = static_cast<std::int64_t>(ring_.size());
  Batch& b = *ring_[static_cast<std::size_t>(taken_ % slots)];
  const std::int64_t want = taken_;
  WaitFor(kTakerRole, [&] { return stop_.load() || (b.state.load() == kReady && b.seq.load() == want); });
  if (stop_) return eof_;
  current_ = &b;
  pos_ = 0;
  return b.entries[static_cast<std::size_t>(pos_++)];
}

}  // namespace unpk
