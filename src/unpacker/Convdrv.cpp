#include "unpacker/Convdrv.h"

#include "common/Strfmt.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "common/Strfmt.h"
#include "platform/Clock.h"

namespace unpk {

// The B-file's side of a threaded conversion. The conversion fills one operation at a time
// (header, epoch with its deferred angles) and the writer thread carries them out in
// order; a bounded ring keeps the memory flat.
class C_BFileQueue {
 public:
  struct Op {
    enum Kind { kBegin, kHeader, kEpoch } kind = kEpoch;
    BFileHeaderRec header;
    BEpochHeaderRec epoch;
    int numChannels = 0;
    BChannelRec channels[kMaxChannels];
    AngleJob angles;
  };

  C_BFileQueue(C_BFileWriter& writer, std::FILE* file, int (*syncData)(int))
      : writer_(writer), file_(file), syncData_(syncData), ring_(kSize) {
    thread_ = std::thread([this] { Loop(); });
    try {
      syncer_ = std::thread([this] { SyncLoop(); });
    } catch (const std::system_error&) {
      Stop();
      throw;
    }
  }
  ~C_BFileQueue() { Stop(); }

  // The next free slot (waits while the ring is full); Commit hands it over. Neither
  // locks while the ring has room and the writer is awake: the conversion hands over
  // every epoch, and a lock each time was a cache line pulled to and fro between the
  // two threads.
  Op& Acquire() {
    const std::int64_t h = head_.load(std::memory_order_relaxed);  // only this thread moves it
    if (h - tail_.load() < kSize) return ring_[h % kSize];
    std::unique_lock<std::mutex> l(mu_);
    mainWaiting_ = true;
    spaceCv_.wait(l, [&] { return h - tail_.load() < kSize; });
    mainWaiting_ = false;
    return ring_[h % kSize];
  }
  // The writer is woken for a batch, not for every epoch: a wake-up per operation would
  // cost more than the operation. A writer about to sleep has set writerWaiting_ before
  // it reads head_, so one of the two sees the other's store.
  void Commit() {
    const std::int64_t h = head_.load(std::memory_order_relaxed) + 1;
    head_.store(h);
    if (writerWaiting_.load() && h - tail_.load() >= kBatch) {
      std::lock_guard<std::mutex> l(mu_);
      workCv_.notify_one();
    }
  }
  // Waits until every operation handed over is done, and any sync under way with it:
  // a sync's error is reported once per file, so it must not be missed.
  void Drain() {
    {
      std::unique_lock<std::mutex> l(mu_);
      drain_ = true;
      if (writerWaiting_) workCv_.notify_one();
      mainWaiting_ = true;
      spaceCv_.wait(l, [this] { return tail_.load() == head_.load(); });
      mainWaiting_ = false;
      drain_ = false;
    }
    std::unique_lock<std::mutex> g(syncMu_);
    syncCv_.wait(g, [this] { return !syncWanted_ && !syncBusy_; });
  }
  void Stop() {
    if (thread_.joinable()) {
      Drain();
      {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
      }
      workCv_.notify_one();
      thread_.join();
    }
    if (syncer_.joinable()) {
      {
        std::lock_guard<std::mutex> g(syncMu_);
        syncStop_ = true;
      }
      syncCv_.notify_all();
      syncer_.join();
    }
  }
  bool Failed() const {
    return failed_.load(std::memory_order_acquire) || syncFailed_.load(std::memory_order_acquire);
  }
  int Errno() const { return failed_.load(std::memory_order_acquire) ? errno_ : syncErrno_; }

 private:
  static constexpr std::int64_t kSize = 512, kBatch = 32;
  static constexpr std::int64_t kWriteBackOps = 4096;  // some megabytes of epochs
  static constexpr int kHintsPerSync = 4;

  void Loop() {
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
      writerWaiting_ = true;
      workCv_.wait(l, [this] {
        const std::int64_t pending = head_.load() - tail_.load();
        return stop_ || pending >= kBatch || (drain_ && pending > 0);
      });
      writerWaiting_ = false;
      const std::int64_t from = tail_.load(), to = head_.load();
      if (from == to) {
        if (stop_) return;
        continue;
      }
      l.unlock();
      // The slots up to head_ are the conversion's no more until tail_ passes them.
      for (std::int64_t i = from; i < to; ++i) Run(ring_[i % kSize]);
      StartWriteBack(to - from);
      l.lock();
      tail_.store(to);
      if (mainWaiting_) spaceCv_.notify_one();
    }
  }

  // The B-file is most of the output, and the fsync that ends the job would otherwise
  // wait for all of it: the disk is set to work on it while the conversion goes on.
  void StartWriteBack(std::int64_t ops) {
    sinceWriteBack_ += ops;
    if (sinceWriteBack_ < kWriteBackOps || Failed()) return;
    sinceWriteBack_ = 0;
    errno = 0;
    if (std::fflush(file_) != 0) {
      errno_ = errno;
      failed_.store(true, std::memory_order_release);
      return;
    }
#ifdef __linux__
    // A hint (the fsync still decides), for what was written since the last one: the
    // whole file each time walked all its pages again, more of them at every hint.
    const off_t end = ftello(file_);
    if (end > writtenBack_) {
      ::sync_file_range(fileno(file_), writtenBack_, end - writtenBack_, SYNC_FILE_RANGE_WRITE);
      writtenBack_ = end;
    }
#endif
    // The write-back above reaches the disk's cache, not the disk: the closing fsync
    // would still wait for the cache to empty. A sync now and then on a thread of its
    // own keeps that wait short without holding up the writer.
    if (++hints_ % kHintsPerSync == 0) {
      std::lock_guard<std::mutex> g(syncMu_);
      syncWanted_ = true;
      syncCv_.notify_all();
    }
  }

  void SyncLoop() {
    std::unique_lock<std::mutex> g(syncMu_);
    for (;;) {
      syncCv_.wait(g, [this] { return syncWanted_ || syncStop_; });
      if (syncStop_) return;
      syncWanted_ = false;
      syncBusy_ = true;
      g.unlock();
      const bool ok = syncData_(fileno(file_)) == 0;
      const int err = errno;
      g.lock();
      syncBusy_ = false;
      if (!ok && !syncFailed_.load()) {
        syncErrno_ = err;
        syncFailed_.store(true, std::memory_order_release);
      }
      syncCv_.notify_all();
    }
  }

  void Run(Op& op) {
    if (Failed()) return;
    errno = 0;
    bool ok = true;
    switch (op.kind) {
      case Op::kBegin: ok = writer_.Begin(file_, op.header); break;
      case Op::kHeader: ok = writer_.SetHeader(file_, op.header); break;
      case Op::kEpoch:
        op.angles.Apply(op.channels);
        ok = writer_.WriteEpoch(op.epoch, op.channels, op.numChannels);
        break;
    }
    if (!ok) {
      errno_ = errno;
      failed_.store(true, std::memory_order_release);
    }
  }

  C_BFileWriter& writer_;
  std::FILE* file_;
  int (*syncData_)(int);
  std::vector<Op> ring_;
  std::atomic<std::int64_t> head_{0}, tail_{0};  // operations handed over, and done
  std::int64_t sinceWriteBack_ = 0;              // the writer thread's own
  off_t writtenBack_ = 0;                         // the writer thread's own
  std::atomic<bool> writerWaiting_{false};
  bool stop_ = false, drain_ = false, mainWaiting_ = false;  // under mu_
  std::mutex mu_;
  std::condition_variable workCv_, spaceCv_;
  std::atomic<bool> failed_{false};
  int errno_ = 0;
  std::thread thread_;
  int hints_ = 0;  // the writer thread's own
  std::mutex syncMu_;
  std::condition_variable syncCv_;
  bool syncWanted_ = false, syncBusy_ = false, syncStop_ = false;  // under syncMu_
  std::atomic<bool> syncFailed_{false};
  int syncErrno_ = 0;
  std::thread syncer_;
};

namespace {

// What the end left of a record too short to hold its tag: how many bytes, where, and
// what they can begin; as the report's warning or as the alert's sentences.
std::string RemnantText(const C_RkFileReader::CutRecordInfo& cut, bool alert) {
  const std::string kinds = C_RkFileReader::RemnantKinds(cut);
  const bool one = cut.present == 1;
  const auto at = static_cast<long long>(cut.offset);
  std::string what = kinds.empty() ? (one ? "follows the last whole record and begins none" : "follow the last whole record and begin none")
                                   : (one ? "begins a " : "begin a ") + kinds + " record";
  if (!alert) return txt::Fmt("%ld %s at byte %lld ", cut.present, one ? "byte" : "bytes", at) + what;
  return (one ? txt::Fmt("its last byte, at byte %lld, ", at)
              : txt::Fmt("its last %ld bytes, at byte %lld, ", cut.present, at)) +
         what + (one ? ".\nThe data after it is missing.\n" : ".\nThe data after them is missing.\n");
}

}  // namespace

C_ConversionDriver::C_ConversionDriver(C_RIOFiles& files, IUnpackHost& host)
    : files_(files), host_(host) {
  Reset();
}

C_ConversionDriver::~C_ConversionDriver() {
  StopPipeline();
  files_.SetConverting(false);
}

void C_ConversionDriver::StopPipeline() {
  if (pipeline_) pipeline_->Stop();
  pipeline_.reset();
  if (bQueue_) bQueue_->Stop();
  bQueue_.reset();
}

bool C_ConversionDriver::DrainBFile() {
  if (!bQueue_) return true;
  bQueue_->Drain();
  if (!bQueue_->Failed()) return true;
  errno = bQueue_->Errno();
  WriteFailure(kOutB);
  return false;
}

void C_ConversionDriver::Reset() {
  StopPipeline();
  last_ = ReaderSnapshot{};
  epochs_ = positions_ = ephemerides_ = almanacs_ = events_ = marks_ = 0;
  damaged_ = untimedPositions_ = untimedEvents_ = 0;
  damage_.clear();
  stretches_ = 0;
  damageOpen_ = false;
  openDamage_ = {};
  lastWhole_ = {};
  firstEpochWeek_ = 0;
  lastEpochWeek_ = undatableFirstWeek_ = undatableLastWeek_ = 0;
  lastEpochTime_ = undatableFirstTime_ = undatableLastTime_ = 0;
  lastEpochOffset_ = undatableFirstOffset_ = 0;
  undatable_ = outOfOrder_ = 0;
  firstEpoch_ = 0;
  earlyEpochs_ = 0;
  apart_.clear();
  epochsMet_ = 0;
  outOfOrderFirst_.clear();
  dater_ = C_BFileEpochDater(0);
  inputLength_ = partialSector_ = 0;
  cutRecord_ = {};
  failReason_.clear();
  ephTable_.Clear();
  solver_.Reset();
  header_.SetDefaults();
  site_.SetDefaults();
  success_ = done_ = writeFailed_ = verdictOk_ = ended_ = false;
  files_.almWriter.Clear();
}

bool C_ConversionDriver::StartConversion() {
  Reset();
  files_.SetConverting(false);
  bool ok = files_.InputOpen() || files_.OpenInput(host_);
  // Before anything is created: an output that is the input would replace the U-file.
  if (ok) ok = files_.CheckOutputsAreNotInput(commandLine, host_);
  if (ok) ok = files_.OpenOutputFiles(commandLine, host_);
  if (!ok) {
    files_.CloseAll();
    done_ = true;
    return false;
  }
  files_.SetConverting(true);
  long sectors = 0, sectorIndex = 0;
  int score = 0;
  files_.Reader()->GetScanInfo(sectors, inputLength_, score, sectorIndex);
  partialSector_ = inputLength_ % 512;
  if (partialSector_ != 0)
    host_.ShowAlert(6, 2, 10000,
                    txt::Fmt("The U-File ends inside a sector: its last sector holds %ld of 512 bytes.\n"
                             "The data after them is missing.\n",
                             partialSector_));
  firstEpoch_ = PreviewFirstEpoch(apart_);
  pipeline_ = std::make_unique<C_RecordPipeline>(*files_.Reader(), workers);
  if (pipeline_->Threaded()) {
    try {
      bQueue_ = std::make_unique<C_BFileQueue>(files_.bWriter, files_.Output(kOutB), syncData);
    } catch (const std::system_error&) {
      bQueue_.reset();  // no thread to be had: the B-file is written here
    }
  }
  return true;
}

int C_ConversionDriver::JobStatus() const {
  if (!verdictOk_) return kJobFailed;
  return Warnings().empty() ? kJobOk : kJobWarnings;
}

std::vector<std::string> C_ConversionDriver::Warnings() const {
  std::vector<std::string> w;
  if (damaged_ > 0) w.push_back(txt::Fmt("%ld damaged record%s skipped", damaged_, damaged_ == 1 ? "" : "s"));
  for (const DamagedStretch& d : damage_) w.push_back(DamageText(d));
  if (stretches_ > static_cast<long>(damage_.size()))
    w.push_back(txt::Fmt("%ld more damaged stretches not listed", stretches_ - static_cast<long>(damage_.size())));
  if (partialSector_ != 0)
    w.push_back(txt::Fmt("U-File ends inside a sector: the last holds %ld of 512 bytes", partialSector_));
  if (cutRecord_.cut && cutRecord_.remnant)
    w.push_back("U-File ends inside a record: " + RemnantText(cutRecord_, false));
  else if (cutRecord_.cut)
    w.push_back(txt::Fmt("U-File ends inside a record: %s at byte %lld needs %ld bytes, %ld present",
                         C_RkFileReader::TagName(cutRecord_.kind), static_cast<long long>(cutRecord_.offset),
                         cutRecord_.length, cutRecord_.present));
  if (untimedPositions_ > 0 || untimedEvents_ > 0) w.push_back("records left out: no time known (TIMES MISSING)");
  if (outOfOrder_ > 0)
    w.push_back(txt::Fmt(
        "%ld %s out of time order, %s: the B-File keeps the U-File's order, and its converter "
        "leaves out what stands against the epochs around it",
        outOfOrder_, outOfOrder_ == 1 ? "epoch" : "epochs", outOfOrderFirst_.c_str()));
  if (undatable_ > 0)
    w.push_back(txt::Fmt(
        "%ld %s of GPS week %ld %.2f s to week %ld %.2f s left out: the B-File cannot tell %s "
        "week from the first epoch's (the first at byte %lld)",
        undatable_, undatable_ == 1 ? "epoch" : "epochs", static_cast<long>(undatableFirstWeek_),
        undatableFirstTime_, static_cast<long>(undatableLastWeek_), undatableLastTime_,
        undatable_ == 1 ? "its" : "their", static_cast<long long>(undatableFirstOffset_)));
  return w;
}

void C_ConversionDriver::WriteFailure(int kind) {
  const int err = errno;
  if (!writeFailed_) {
    std::string why = err != 0 ? std::strerror(err) : "write error";
    failReason_ = "Cannot write output file " + files_.OutputPath(kind) + ": " + why;
    host_.ShowAlert(6, 3, 15000, "Cannot write output file:\n   " + files_.OutputPath(kind) + "\n   (" + why + ")\n");
  }
  writeFailed_ = true;
  success_ = false;
  done_ = true;
}

bool C_ConversionDriver::WriteEpoch(RkRecord& rec, bool v7, const EpochGeometry& geo) {
  std::FILE* bf = files_.Output(kOutB);
  if (epochs_ == 0) {
    firstEpochWeek_ = last_.currentWeek;
    header_.SetWeek(firstEpochWeek_);
    if (bQueue_) {
      C_BFileQueue::Op& op = bQueue_->Acquire();
      op.kind = C_BFileQueue::Op::kBegin;
      op.header = header_;
      bQueue_->Commit();
    } else if (!files_.bWriter.Begin(bf, header_)) {
      return false;
    }
  }
  ++epochs_;
  if (!bQueue_) {
    if (v7) solver_.SolveEpochV7(rec.epoch, rec.channels, rec.numChannels, geo);
    else solver_.UpdateAnglesV9(rec.epoch, rec.channels, rec.numChannels, geo);
    return files_.bWriter.WriteEpoch(rec.epoch, rec.channels, rec.numChannels);
  }
  // The fix stays here (each one starts from the last); its angles, the packing and the
  // write go to the writer thread.
  C_BFileQueue::Op& op = bQueue_->Acquire();
  op.kind = C_BFileQueue::Op::kEpoch;
  op.angles.count = 0;
  if (v7) solver_.SolveEpochV7(rec.epoch, rec.channels, rec.numChannels, geo, &op.angles);
  else solver_.UpdateAnglesV9(rec.epoch, rec.channels, rec.numChannels, geo);
  op.epoch = rec.epoch;
  op.numChannels = std::min<int>(rec.numChannels, kMaxChannels);
  std::copy(rec.channels, rec.channels + std::max(op.numChannels, 0), op.channels);
  bQueue_->Commit();
  return true;
}

std::string C_ConversionDriver::DamageText(const DamagedStretch& s) {
  const RkDamage& d = s.damage;
  auto an = [](const char* tag) { return (tag[0] == 'A' || tag[0] == 'E') ? "an " : "a "; };
  std::string what;
  if (d.kind >= 0) {
    const char* tag = C_RkFileReader::TagName(d.kind);
    what = std::string(an(tag)) + tag + " record that failed its check";
    std::string took;
    int total = 0;
    for (int k = 0; k < 10; ++k) {
      if (d.swallowed[k] == 0) continue;
      took += (took.empty() ? "" : ", ") + txt::Fmt("%d %s", d.swallowed[k], C_RkFileReader::TagName(k));
      total += d.swallowed[k];
    }
    if (total > 0) what += ", and the " + took + (total == 1 ? " record" : " records") + " its length ran over";
  } else {
    const std::string kinds = C_RkFileReader::DamagedTagKinds(d.head, d.headLength);
    what = d.zeros         ? "zero bytes where records stood"
           : kinds.empty() ? "bytes that begin no record"
                           : std::string("a record with a damaged tag (") + an(kinds.c_str()) +
                                 kinds + " by its first bytes)";
  }
  auto around = [](const DamagedStretch::Neighbour& n, const char* none) {
    if (n.kind < 0) return std::string(none);
    std::string t = std::string("the ") + C_RkFileReader::TagName(n.kind) + " record";
    if (n.timed) t += txt::Fmt(" of GPS week %ld %.2f s", static_cast<long>(n.week), n.time);
    return t;
  };
  std::string text = txt::Fmt("damaged data at byte %lld, %ld byte%s: ", static_cast<long long>(d.offset), d.length,
                              d.length == 1 ? "" : "s") +
                     what + ", after " + around(s.before, "the file's start") + ", before " +
                     (s.afterDamaged ? std::string("another damaged record") : around(s.after, "the file's end"));
  // Between two records without a time: the time the stream had reached.
  if (!s.before.timed && !s.after.timed && s.before.week != 0)
    text += txt::Fmt(" (the last time before it GPS week %ld %.2f s)", static_cast<long>(s.before.week), s.before.time);
  return text;
}

void C_ConversionDriver::OpenDamage(const RkDamage& d) {
  if (damageOpen_) CloseDamage({}, true);
  damageOpen_ = true;
  openDamage_ = DamagedStretch{};
  openDamage_.damage = d;
  openDamage_.before = lastWhole_;
  ++stretches_;
  long lost = 1;
  for (int n : d.swallowed) lost += n;
  damaged_ += lost;
}

void C_ConversionDriver::CloseDamage(const DamagedStretch::Neighbour& after, bool afterDamaged) {
  if (!damageOpen_) return;
  damageOpen_ = false;
  openDamage_.after = after;
  openDamage_.afterDamaged = afterDamaged;
  if (damage_.size() >= kMaxListedDamage) return;
  damage_.push_back(openDamage_);
  std::string text = DamageText(openDamage_);
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  host_.ShowAlert(6, 3, 5000, text + ".\n");
}

void C_ConversionDriver::RefuseUndatable(std::int32_t week, double time, int readWeek,
                                         std::int64_t offset) {
  if (undatable_ == 0) {
    undatableFirstWeek_ = week;
    undatableFirstTime_ = time;
    undatableFirstOffset_ = offset;
    host_.ShowAlert(
        6, 2, 10000,
        !BEpochTimeUsable(time) ? txt::Fmt("The epoch of GPS week %ld, %.2f s and any like it "
                                           "are left out:\n"
                                           "the B-File cannot date a time outside the week.\n",
                                           static_cast<long>(week), time)
        : readWeek == week
            ? txt::Fmt("The epoch of GPS week %ld, %.2f s is left out: it stands before "
                       "epochs\nthe B-File could not date after it.\n",
                       static_cast<long>(week), time)
            : txt::Fmt("The epoch of GPS week %ld, %.2f s and any like it are left out:\n"
                       "the B-File would date them in GPS week %ld.\n",
                       static_cast<long>(week), time, static_cast<long>(readWeek)));
  }
  undatableLastWeek_ = week;
  undatableLastTime_ = time;
  ++undatable_;
}

int C_ConversionDriver::PreviewFirstEpoch(std::vector<bool>& apart) const {
  apart.clear();
  C_RkFileReader* main = files_.Reader();
  if (!main) return 0;
  std::FILE* f = std::fopen(files_.InputPath().c_str(), "rb");
  if (!f) return 0;
  std::vector<std::pair<int, double>> first;
  {
    C_RkFileReader r(f, main->GpsWeekNow());
    bool disordered = false;
    if (r.PreScan(disordered)) {
      if (r.SectorOrder() != main->SectorOrder()) r.SortSectors();
      const auto rec = std::make_unique<RkRecord>();
      int kind = 0;
      for (;;) {
        if (!r.ReadNextRecord(kind, *rec)) {
          if (C_RkFileReader::ReadingGoesOn(r.TakeError())) continue;
          break;
        }
        if ((kind == kEpochV7 || kind == kEpochV9) && rec->timeKnown &&
            BEpochTimeUsable(rec->epoch.time))
          first.emplace_back(r.GetCurrentWeek(), rec->epoch.time);
      }
    }
  }
  std::fclose(f);
  apart = BFileEpochsApart(first);
  if (first.size() > static_cast<std::size_t>(kBFileFirstEpochs)) first.resize(kBFileFirstEpochs);
  return BFileFirstEpoch(first);
}

void C_ConversionDriver::NoteOutOfOrder(std::int32_t week, double time, std::int64_t offset) {
  if (outOfOrder_++ > 0) return;
  outOfOrderFirst_ = txt::Fmt(
      "the first, of GPS week %ld %.2f s at byte %lld, after the epoch of GPS week %ld %.2f s at "
      "byte %lld",
      static_cast<long>(week), time, static_cast<long long>(offset),
      static_cast<long>(lastEpochWeek_), lastEpochTime_, static_cast<long long>(lastEpochOffset_));
  host_.ShowAlert(6, 2, 10000,
                  txt::Fmt("The epoch of GPS week %ld, %.2f s at byte %lld comes after one of GPS "
                           "week %ld, %.2f s:\n"
                           "the U-File is out of time order, and so is the B-File.\n",
                           static_cast<long>(week), time, static_cast<long long>(offset),
                           static_cast<long>(lastEpochWeek_), lastEpochTime_));
}

bool C_ConversionDriver::RewriteBHeader() {
  if (!bQueue_) return files_.bWriter.SetHeader(files_.Output(kOutB), header_);
  C_BFileQueue::Op& op = bQueue_->Acquire();
  op.kind = C_BFileQueue::Op::kHeader;
  op.header = header_;
  bQueue_->Commit();
  return true;
}

bool C_ConversionDriver::ProcessNextRecord() {
  if (!pipeline_) {
    done_ = true;
    return false;
  }
  if (bQueue_ && bQueue_->Failed()) {
    errno = bQueue_->Errno();
    WriteFailure(kOutB);
    return false;
  }
  PipelineEntry& entry = pipeline_->Next();
  const int kind = entry.kind;
  RkRecord& rec_ = entry.rec;
  if (!pipeline_->IsEnd(entry)) last_ = entry.after;
  if (!entry.ok) {
    const int code = entry.error;
    if (code == kErrEof) {
      CloseDamage({}, false);
      // A record that the end cut off: a download broken off, on a sector boundary or not.
      cutRecord_ = files_.Reader()->CutRecord();
      success_ = done_ = true;
      return true;
    }
    if (code == kErrChecksum) {
      OpenDamage(rec_.damage);
      host_.ShowAlert(6, 3, 5000, txt::Fmt("Checksum error was on record type %d\n", kind));
      return true;
    }
    if (code == kErrBadLength) {
      OpenDamage(rec_.damage);
      host_.ShowAlert(6, 3, 5000, txt::Fmt("Bad record length or count on record type %d\n", kind));
      return true;
    }
    if (code == kErrSkipped) {
      // Bytes no tag began: the rest of the record that just failed, or a record of its own.
      if (rec_.damage.extends && damageOpen_) openDamage_.damage.length = rec_.damage.length;
      else OpenDamage(rec_.damage);
      return true;
    }
    host_.ShowAlert(6, 3, 15000, txt::Fmt("The Rk image reader returned the following error:\n\n  %s\n",
                                          C_RkFileReader::GetErrorText(code)));
    failReason_ = std::string("The Rk image reader: ") + C_RkFileReader::GetErrorText(code);
    success_ = false;
    done_ = true;
    return false;
  }
  {
    DamagedStretch::Neighbour n;
    n.kind = kind;
    n.timed = rec_.timeKnown && kind >= kEpochV7 && kind <= kPositionUpdate;
    n.week = last_.currentWeek;
    n.time = last_.currentTime;
    CloseDamage(n, false);
    lastWhole_ = n;
  }
  // A record whose time cannot be known (a position update whose base position was
  // lost, an event before any time-tagged record) is left out rather than dated with
  // an invented week; the report counts them.
  if (!rec_.timeKnown) {
    if (kind == kEvent) ++untimedEvents_;
    else ++untimedPositions_;
    return true;
  }
  bool ok = true;
  int outKind = kOutB;
  switch (kind) {
    case kSiteInfo: {
      site_.FillFromSiteRecord(rec_.buf, last_.length, positions_ > 0);
      header_.SetText(11, site_.receiverType, 6);
      header_.SetText(21, site_.channelVersion, 5);
      header_.SetText(31, site_.navVersion, 5);
      if (epochs_ > 0) {
        header_.SetWeek(firstEpochWeek_);
        ok = RewriteBHeader();
      }
      if (ok) {
        outKind = kOutS;
        ok = WriteSiteFile(files_.Output(kOutS), site_);
      }
      break;
    }
    case kBHeader: {
      const std::uint8_t blocks = header_.bytes[47];
      std::memcpy(header_.bytes, rec_.buf, kBFileHeaderSize);
      // The epochs already written are laid out by the block count of their time: the
      // file keeps it, or a reader would take them by another and lose the whole file.
      if (epochs_ > 0) header_.bytes[47] = blocks;
      site_.FillFromHeader(header_);
      if (epochs_ > 0) {
        header_.SetWeek(firstEpochWeek_);
        ok = RewriteBHeader();
      }
      break;
    }
    case kEpochV7:
    case kEpochV9: {
      const std::int32_t week = last_.currentWeek;
      const double time = rec_.epoch.time;
      if (!BEpochTimeUsable(time)) {
        RefuseUndatable(week, time, 0, rec_.offset);
        break;
      }
      // One far off the epochs around it, written, would date those after it in
      // another week.
      const bool apart = epochsMet_ < apart_.size() && apart_[epochsMet_];
      ++epochsMet_;
      // The first epoch written dates the B-file: not one out of place before those
      // after it.
      if ((epochs_ == 0 && earlyEpochs_++ < firstEpoch_) || apart) {
        RefuseUndatable(week, time, week, rec_.offset);
        break;
      }
      if (epochs_ == 0) dater_ = C_BFileEpochDater(week);
      const int readWeek = dater_.WeekOf(time);
      if (readWeek != week) {
        RefuseUndatable(week, time, readWeek, rec_.offset);
        break;
      }
      if (epochs_ > 0 && BEpochKey(week, time) <= BEpochKey(lastEpochWeek_, lastEpochTime_))
        NoteOutOfOrder(week, time, rec_.offset);
      dater_.Take(week, time);
      lastEpochWeek_ = week;
      lastEpochTime_ = time;
      lastEpochOffset_ = rec_.offset;
      ok = WriteEpoch(rec_, kind == kEpochV7, entry.geo);
      break;
    }
    case kPosition:
    case kPositionUpdate:
      outKind = kOutC;
      if (positions_ == 0)
        ok = BeginPositionFile(files_.Output(kOutC), programName, rec_.position.differential != 0,
                               AscTime24(plat::WallNow()));
      ++positions_;
      ok = ok && WritePosition(files_.Output(kOutC), rec_.position);
      break;
    case kEphemeris: {
      outKind = kOutE;
      if (ephemerides_ == 0) files_.eWriter.Begin(files_.Output(kOutE));
      const int prn = rec_.buf[128];
      if (prn > kMaxEphPrn) break;
      bool written = false;
      ok = files_.eWriter.WriteEphemeris(prn, rec_.buf, &written);
      if (written) {
        std::memcpy(ephTable_.bytes[prn], rec_.buf, kEphemerisSize);
        ++ephemerides_;
      }
      break;
    }
    case kAlmanac: {
      outKind = kOutA;
      const int prn = rec_.buf[70];
      if (prn < 1 || prn > 32) break;
      if (!files_.almWriter.Bound()) {
        if (!files_.OpenAlmanacFile(commandLine, host_)) {
          failReason_ = "Cannot open output file " + files_.OutputPath(kOutA);
          writeFailed_ = true;
          success_ = false;
          done_ = true;
          return false;
        }
        files_.almWriter.Begin(files_.Output(kOutA));
      }
      ok = files_.almWriter.StoreAlmanac(prn, rec_.buf);
      ++almanacs_;
      break;
    }
    case kPhotoMark:
      outKind = kOutM;
      ok = WritePhotoMark(files_.Output(kOutM), reinterpret_cast<const char*>(rec_.buf));
      ++marks_;
      break;
    case kEvent:
      outKind = kOutD;
      if (events_ == 0) ok = BeginEventFile(files_.Output(kOutD), site_);
      ok = ok && WriteEvent(files_.Output(kOutD), rec_.event);
      ++events_;
      break;
    default:
      break;
  }
  if (!ok) {
    WriteFailure(outKind);
    return false;
  }
  return true;
}

C_ConversionDriver::SliceResult C_ConversionDriver::RunSlice(std::int64_t sliceMs) {
  const std::int64_t start = plat::MonoMs();
  for (;;) {
    if (!ProcessNextRecord()) return SliceResult::Failed;
    files_.SetStartTime(last_.startWeek, last_.startTime);
    files_.SetEndTime(last_.currentWeek, last_.currentTime);
    if (done_) return SliceResult::Complete;
    if (plat::MonoMs() - start >= sliceMs) return SliceResult::More;
  }
}

bool C_ConversionDriver::RunToEnd() {
  for (;;) {
    const SliceResult r = RunSlice(1000000000);
    if (r == SliceResult::Failed) {
      FinishError();
      return false;
    }
    if (r == SliceResult::Complete) {
      FinishNormal();
      return verdictOk_;
    }
  }
}

bool C_ConversionDriver::FlushOutputs() {
  bool ok = DrainBFile();
  for (int k = 0; k < kOutCount; ++k) {
    if (k == kOutZ) continue;
    std::FILE* f = files_.Output(k);
    // Synced before the verdict is written: a report of success means the data is on disk.
    if (f && (std::fflush(f) != 0 || std::ferror(f) || ::fsync(fileno(f)) != 0)) {
      if (ok) WriteFailure(k);
      ok = false;
    }
  }
  return ok;
}

void C_ConversionDriver::WriteReport(const char* verdict) {
  std::FILE* z = files_.Output(kOutZ);
  if (!commandLine || !z) return;
  TranslationReport r;
  r.outPath = files_.outputDir;
  r.uFileName = files_.inputName;
  r.bName = files_.names[kOutB];
  r.cName = files_.names[kOutC];
  r.eName = files_.names[kOutE];
  r.sName = files_.names[kOutS];
  r.dName = files_.names[kOutD];
  r.aName = files_.names[kOutA];
  r.mName = files_.names[kOutM];
  r.site = files_.site;
  r.session = files_.session;
  r.year = files_.year;
  r.day = files_.day;
  r.startWeek = last_.startWeek;
  r.startTime = last_.startTime;
  r.endWeek = last_.currentWeek;
  r.endTime = last_.currentTime;
  r.untimedPositions = untimedPositions_;
  r.untimedEvents = untimedEvents_;
  if (verdictOk_) r.warnings = Warnings();
  else r.error = failReason_;
  std::fputs(verdict, z);
  WriteTranslationReport(z, r);
  std::fflush(z);
}

void C_ConversionDriver::ExplainNoTime() {
  if (!failReason_.empty()) return;
  failReason_ = inputLength_ == 0
                    ? "The U-File is empty"
                    : "The U-File holds no epoch or position record: nothing in it can be dated";
  host_.ShowAlert(6, 3, 15000, failReason_ + ".\n");
}

void C_ConversionDriver::FinishNormal() {
  if (ended_) return;
  ended_ = true;
  done_ = true;
  DrainBFile();
  StopPipeline();
  const bool flushed = FlushOutputs();
  const bool dated = last_.startWeek >= 0 && last_.startTime >= 0;
  verdictOk_ = flushed && !writeFailed_ && dated;
  if (flushed && !writeFailed_ && !dated) ExplainNoTime();
  // A failed run replaces nothing; on a full disk its data goes first, so that the report
  // still finds room.
  if (!verdictOk_) files_.DiscardDataOutputs();
  const int status = JobStatus();
  if (verdictOk_ && (untimedPositions_ > 0 || untimedEvents_ > 0))
    host_.ShowAlert(6, 2, 10000, "Some records were left out: no time is known for them.\n");
  WriteReport(status == kJobOk         ? "U-File: No Translation Errors\n"
              : status == kJobWarnings ? "U-File: Translation WARNING\n"
                                       : "U-File: Translation ERROR\n");
  // The set takes its names now, with its report: one that cannot stand whole replaces
  // nothing, and the run has failed.
  std::string path;
  int err = 0;
  if (verdictOk_ && !files_.CommitOutputs(path, err)) {
    const std::string why = std::strerror(err != 0 ? err : EIO);
    failReason_ = "Cannot put output file " + path + " in place: " + why;
    host_.ShowAlert(6, 3, 15000,
                    "Cannot put output file in place:\n   " + path + "\n   (" + why + ")\n");
    writeFailed_ = true;
    success_ = false;
    verdictOk_ = false;
    files_.ClearReport();
    WriteReport("U-File: Translation ERROR\n");
  }
  // Last: the window it opens lets events run, and nothing may be left to write then.
  if (verdictOk_ && cutRecord_.cut && cutRecord_.remnant) {
    host_.ShowAlert(6, 2, 10000, "The U-File ends inside a record: " + RemnantText(cutRecord_, true));
  } else if (verdictOk_ && cutRecord_.cut) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "The U-File ends inside a record: the %s record at byte %lld needs %ld bytes, and the file "
                  "holds %ld of them.\nThe data after them is missing.\n",
                  C_RkFileReader::TagName(cutRecord_.kind), static_cast<long long>(cutRecord_.offset),
                  cutRecord_.length, cutRecord_.present);
    host_.ShowAlert(6, 2, 10000, text);
  }
}

void C_ConversionDriver::FinishError() {
  if (ended_) return;
  ended_ = true;
  done_ = true;
  success_ = false;
  DrainBFile();
  StopPipeline();
  FlushOutputs();
  verdictOk_ = false;
  files_.DiscardDataOutputs();
  WriteReport("U-File: Translation ERROR\n");
}

void C_ConversionDriver::CloseFiles() {
  StopPipeline();  // the reader goes with the input
  files_.SetConverting(false);
  // Only a run that ended with a good verdict (warnings or none) replaces the set; one that
  // failed or was stopped leaves every file that stood.
  files_.CloseOutputFiles(ended_ && verdictOk_ ? C_RIOFiles::CloseMode::Commit
                                               : C_RIOFiles::CloseMode::Failed);
  files_.CloseInput();
}

}  // namespace unpk
