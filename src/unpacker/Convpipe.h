#pragma once
// The records of one conversion, read ahead of the writers: a reader thread decodes
// blocks of records, worker threads compute the satellite geometry of their epochs (it
// depends on the ephemerides alone), and the conversion takes them back one by one in
// file order, so that the position fixes and every output byte come out as a one-thread
// run would make them. Without threads it does the same steps in the caller's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "unpacker/Klburead.h"
#include "unpacker/Possolve.h"

namespace unpk {

// The reader's state right after a record, for the caller to show and report.
struct ReaderSnapshot {
  std::int32_t startWeek = -1, currentWeek = 0;
  double startTime = -1.0, currentTime = 0;
  long timeTagged = 0, ephemerides = 0, events = 0, almanacs = 0, photoMarks = 0;
  long sectors = 0, length = 0, sectorIndex = 0;
};

struct PipelineEntry {
  int kind = -1;
  bool ok = false;
  int error = 0;  // the reader's error when not ok
  RkRecord rec;
  EpochGeometry geo;  // for a timed epoch
  ReaderSnapshot after;
};

class C_RecordPipeline {
 public:
  // workers < 0: as many as the machine offers (a few); 0: no threads at all.
  C_RecordPipeline(C_RkFileReader& reader, int workers);
  ~C_RecordPipeline();
  C_RecordPipeline(const C_RecordPipeline&) = delete;
  C_RecordPipeline& operator=(const C_RecordPipeline&) = delete;

  // The next record in file order. After an entry that is not ok and after which reading
  // does not go on (the end of the file, or a reader failure), nothing follows and the
  // caller stops asking.
  PipelineEntry& Next();
  // Stops and joins the threads; the reader is not touched afterwards.
  void Stop();
  bool Threaded() const { return !threads_.empty(); }
  // The entry handed out once nothing follows (or after Stop).
  bool IsEnd(const PipelineEntry& e) const { return &e == &eof_; }

  static constexpr int kBatchSize = 64;

 private:
  enum State : int { kFree, kFilled, kComputing, kReady };
  struct Batch {
    std::vector<PipelineEntry> entries;
    int count = 0;
    bool last = false;
    std::shared_ptr<const EphemerisSet> eph;
    std::atomic<int> state{kFree};
    std::atomic<std::int64_t> seq{-1};  // position in file order
  };

  // Reads one batch; the last one ends with the entry after which nothing follows.
  void Fill(Batch& b);
  static void Compute(Batch& b);
  void ReaderLoop();
  void WorkerLoop();
  // Hand-overs are frequent and short: a waiting thread spins a little before it
  // sleeps, and a thread that changes a state wakes sleepers only when there are any.
  // Each role waits on its own condition, so that a change wakes only those it concerns
  // (one condition for all woke every thread at every hand-over).
  enum Role { kReaderRole, kWorkerRole, kTakerRole, kRoles };
  template <class Pred>
  void WaitFor(Role role, Pred ready);
  void Wake(Role role);

  C_RkFileReader& reader_;
  // The ephemerides as the reader has met them so far (PRNs 0..32, as the E-file keeps).
  EphemerisTable table_;
  std::shared_ptr<const EphemerisSet> set_;

  std::vector<std::unique_ptr<Batch>> ring_;  // batch n of the file lives in slot n % size
  std::atomic<std::int64_t> nextCompute_{0};  // the next batch a worker takes
  std::atomic<std::int64_t> lastSeq_{-1};     // the reader's last batch, once it is read
  std::int64_t taken_ = 0;                    // the batch the caller takes next
  Batch* current_ = nullptr;
  int pos_ = 0;
  bool serialDone_ = false;

  std::atomic<bool> stop_{false};
  bool stopped_ = false;
  std::mutex mu_;
  std::condition_variable cv_[kRoles];
  std::atomic<int> sleepers_[kRoles] = {};
  PipelineEntry eof_;  // what is handed out once nothing follows
  std::vector<std::thread> threads_;
};

}  // namespace unpk
