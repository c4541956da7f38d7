#include "batch/Cycle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "batch/Dirpat.h"
#include "batch/Filing.h"
#include "batch/Postdue.h"
#include "batch/Qvzflcmp.h"
#include "common/Paths.h"
#include "platform/Clock.h"
#include "platform/Filelock.h"
#include "platform/Files.h"

namespace drelk {
namespace {

constexpr int kLevelWarning = 2;
constexpr int kLevelAlert = 3;
constexpr std::size_t kCandidatesPerTick = 1000;

using paths::BaseName;
using paths::DirName;
using paths::HasDotDot;

bool SiteCharsSafe(const std::string& site) {
  if (site.size() != 4) return false;
  for (char c : site) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string Seconds(std::int64_t ms) { return std::to_string(ms / 1000); }

// A file of a set, as the names of this system compare (without regard to case).
std::string PlacedKey(const std::string& path) {
  std::string name = BaseName(path);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return DirName(path) + "/" + name;
}

// The context's files, each with the flag that says its filing placed it.
struct ContextFile {
  int PostCmdFileContext::*made;
  std::string PostCmdFileContext::*dir;
  std::string PostCmdFileContext::*name;
};
const ContextFile kContextFiles[] = {
    {&PostCmdFileContext::bFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::bFileName},
    {&PostCmdFileContext::cFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::cFileName},
    {&PostCmdFileContext::dFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::dFileName},
    {&PostCmdFileContext::eFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::eFileName},
    {&PostCmdFileContext::sFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::sFileName},
    {&PostCmdFileContext::almFileMade, &PostCmdFileContext::rawOutPath, &PostCmdFileContext::almFileName},
    {&PostCmdFileContext::rinexObsMade, &PostCmdFileContext::rinexOutPath, &PostCmdFileContext::rinexObsName},
    {&PostCmdFileContext::rinexNavMade, &PostCmdFileContext::rinexOutPath, &PostCmdFileContext::rinexNavName},
    {&PostCmdFileContext::rinexMetMade, &PostCmdFileContext::rinexOutPath, &PostCmdFileContext::rinexMetName},
};

void ForgetReplaced(PostCmdFileContext& c, const std::set<std::string>& replaced) {
  for (const ContextFile& f : kContextFiles)
    if (replaced.count(PlacedKey(JoinPath(c.*f.dir, c.*f.name)))) c.*f.made = 0;
}

// A file whose lock cannot be tested because it does not open is not held by a writer.
std::string BusyReason(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return "held by the program writing it";
  }
  return std::string("cannot be read: ") + std::strerror(errno);
}

bool ProgramPresent(const std::string& dir, const char* name) {
  return plat::FindNoCase(dir, name).has_value() ||
         plat::FindNoCase(dir, std::string(name) + ".exe").has_value();
}

}  // namespace

C_UFileCycle::C_UFileCycle(ICycleHost& host, IConversion& conversion, IPostRunner& runner,
                           ICyclePostCmds& postCmds, CycleConfig config)
    : host_(host), conversion_(conversion), runner_(runner), postCmds_(postCmds), config_(std::move(config)) {}

C_UFileCycle::~C_UFileCycle() { ReleaseScratch(); }

std::optional<C_UFileCycle::UStamp> C_UFileCycle::StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  UStamp u;
  u.dev = st.st_dev;
  u.ino = st.st_ino;
  u.size = static_cast<std::uintmax_t>(st.st_size);
  u.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  u.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return u;
}

void C_UFileCycle::ReleaseScratch() {
  if (scratchLockFd_ >= 0) ::close(scratchLockFd_);
  scratchLockFd_ = -1;
  scratchHeld_.clear();
  PostCmdJournal().SetPath({});
  pendingHolds_.clear();
}

std::string C_UFileCycle::FilingRecPath(const std::string& id) const {
  return JoinPath(scratchHeld_, id.empty() ? std::string("Filing.due") : "Filing." + id + ".due");
}

std::string C_UFileCycle::PostDuePath(const std::string& id) const {
  return JoinPath(scratchHeld_, id.empty() ? std::string("Postcmds.due") : "Postcmds." + id + ".due");
}

// Also while its record cannot be read, and so names no hold: a hold may be the filed
// U-file under a second name.
bool C_UFileCycle::FilingOnRecord(const std::string& source) const {
  return pendingHolds_.count(HoldPathOf(source)) ||
         (!scratchHeld_.empty() && plat::PathExists(FilingRecPath(FilingId(source))));
}

std::string C_UFileCycle::EarlierFilingOnRecord(const std::string& source) const {
  if (scratchHeld_.empty()) return {};
  const std::string id = FilingId(source);
  for (const std::string& rec : {FilingRecPath(id), PostDuePath(id)})
    if (plat::PathExists(rec)) return rec;
  return {};
}

std::string C_UFileCycle::ParkedRecPath(const std::string& source) const {
  return JoinPath(scratchHeld_, "Parked." + FilingId(source) + ".due");
}

std::string C_UFileCycle::FilingFilesDir(const std::string& id) const {
  return JoinPath(JoinPath(scratchHeld_, "FILING"), id);
}

namespace {

// The filing's name in a record file's name "<prefix><id>.due" ("<prefix>due" for a record
// of an earlier Drelk); false for other files.
bool RecordId(const std::string& name, const std::string& prefix, std::string& id) {
  if (name == prefix + "due") {
    id.clear();
    return true;
  }
  if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - 4, 4, ".due") != 0)
    return false;
  id = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  return true;
}

// Nothing when the record cannot be read (*unreadable then says why) or is damaged.
std::optional<FilingRec> ReadFilingRec(const std::string& path, std::string* unreadable = nullptr) {
  std::string text, why;
  if (!ReadRecordFile(path, text, &why)) {
    if (unreadable) *unreadable = why;
    return std::nullopt;
  }
  return ParseFilingRec(text);
}

void RemoveTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

std::string C_UFileCycle::PendingNote(const std::string& source, const std::string& what, const std::string& why,
                                      const std::string& recPath) {
  return "The filing of " + source + " " + what + ": " + why + "\n    It waits on record (" + recPath +
         ") and is tried again at every cycle.\n";
}

void C_UFileCycle::NotePending(const std::string& recPath, const std::string& text) {
  std::string& last = noted_[recPath];
  if (last == text) return;
  last = text;
  host_.Log(text);
}

// Every filing still on record is put right before the search: finished when every file
// was staged for its name and every name takes it, otherwise undone as a whole. What
// cannot be done yet waits for the next cycle, and the U-file's hold name stays its own.
std::string C_UFileCycle::UndoableFilingSharing(const std::vector<FileMove>& moves,
                                                const std::string& own) const {
  for (const std::string& path : ListRegularFiles(scratchHeld_)) {
    std::string id;
    if (path == own || !RecordId(BaseName(path), "Filing.", id)) continue;
    std::string unreadable;
    const auto rec = ReadFilingRec(path, &unreadable);
    // Not known not to share a name.
    if (!rec && !unreadable.empty())
      return "the record of an earlier filing cannot be read now (" + unreadable + ")";
    if (!rec || PastPlacement(*rec)) continue;
    for (const FileMove& theirs : rec->moves)
      for (const FileMove& m : moves)
        if (theirs.to == m.to)
          return "an earlier filing that is not over names " + m.to + " too (" + path + ")";
  }
  return {};
}

void C_UFileCycle::RecoverFilings() {
  pendingHolds_.clear();
  if (scratchHeld_.empty()) return;
  for (const std::string& t : RemoveRecordTemporaries(scratchHeld_))
    host_.Log("Removed " + t + ", a record that was never finished.\n");
  // A copy of an unfiled output that a kill cut short: the lock says nobody writes it.
  std::error_code uec;
  for (auto it =
           std::filesystem::recursive_directory_iterator(JoinPath(scratchHeld_, "UNFILED"), uec);
       !uec && it != std::filesystem::recursive_directory_iterator(); it.increment(uec)) {
    const std::string n = it->path().filename().string(), f = it->path().string();
    if (it.depth() == 2 && n.size() > 12 && n[0] == '.' &&
        n.compare(n.size() - 11, 11, ".drelk-part") == 0 && plat::IsRegularFile(f) &&
        ::unlink(f.c_str()) == 0)
      host_.Log("Removed " + f + ", a copy that was never finished.\n");
  }
  for (const std::string& path : ListRegularFiles(scratchHeld_)) {
    std::string id;
    if (RecordId(BaseName(path), "Filing.", id)) RecoverFiling(path, id);
  }
  RecoverParked();
  // Files gathered for a filing whose record is gone.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(JoinPath(scratchHeld_, "FILING"), ec))
    if (!plat::PathExists(FilingRecPath(e.path().filename().string()))) RemoveTree(e.path().string());
}

void C_UFileCycle::RecoverFiling(const std::string& recPath, const std::string& id) {
  std::string unreadable;
  auto rec = ReadFilingRec(recPath, &unreadable);
  if (!rec) {
    if (!plat::PathExists(recPath)) return;
    // A record that cannot be read now is read again at the next cycle.
    if (!unreadable.empty())
      return NotePending(recPath, "The record of a filing cannot be read now (" + unreadable +
                                      "); it is read again at the next cycle.\n");
    host_.Log("The record of a filing (" + recPath + ") is damaged and was removed.\n");
    RemoveRecordFile(recPath);
    return;
  }
  if (id.empty() && rec->phase == FilingRec::kPlacing) {
    // A record of an earlier Drelk names no staged file: each is its temporary, or the
    // target it was renamed to before the crash.
    for (FileMove& m : rec->moves) {
      struct stat st {};
      const std::string part = PartialCopyPath(m.to);
      if (::stat(part.c_str(), &st) == 0 || ::stat(m.to.c_str(), &st) == 0) {
        m.stagedDev = static_cast<std::uint64_t>(st.st_dev);
        m.stagedIno = static_cast<std::uint64_t>(st.st_ino);
      }
    }
  }
  const FileMove& uMove = rec->moves.back();
  const std::string target = uMove.to, hold = uMove.from;
  // Written by this run: what stopped it was a fault of this run, not the end of an earlier one.
  const bool thisRun = recordedThisRun_.count(recPath) != 0;
  std::string why;
  auto pending = [&](const std::string& what) {
    pendingHolds_.insert(hold);
    NotePending(recPath, PendingNote(rec->source, what, why, recPath));
  };
  // Undone: its commands were never due, and the U-file takes its name again.
  auto forget = [&]() {
    if (!RemoveRecordFile(PostDuePath(id), &why)) return false;
    if (!id.empty()) RemoveTree(FilingFilesDir(id));
    if (!RemoveRecordFile(recPath, &why)) return false;
    noted_.erase(recPath);
    recordedThisRun_.erase(recPath);
    return true;
  };
  // "U-File filed:" is said after the record says placed: a record still at placing was
  // not said filed, unless this run said it and could not write the record.
  const bool said = rec->phase == FilingRec::kPlaced || announced_.count(recPath) != 0;
  // Whether the U-file took its name, and whether its filed copy still holds it, is
  // decided only from what can be seen.
  if (rec->phase != FilingRec::kStaged &&
      (!CanLookAt(target, &why) || !CanLookAt(PartialCopyPath(target), &why) ||
       !CanLookAt(hold, &why)))
    return pending(rec->phase == FilingRec::kPlaced ? "is done; its files cannot be looked at now"
                                                    : "cannot be looked at now");
  bool placedNow = false;
  if (rec->phase == FilingRec::kPlacing && !PastPlacement(*rec)) {
    if (PlaceFileSet(rec->moves, &why) || IsPlaced(uMove)) {
      placedNow = true;
    } else {
      // From here on it is only undone; the reason stays on record until it is. The record
      // says so before anything goes back (a placing record whose U-file no longer waits
      // staged is one that was filed).
      rec->phase = FilingRec::kStaged;
      rec->reason = why;
      std::string err;
      if (!WriteRecordFile(recPath, FormatFilingRec(*rec), &err)) {
        why = err;
        return pending("cannot be undone yet");
      }
    }
  }
  if (PastPlacement(*rec)) {
    // Once its U-file took its name the filing only goes forward: what is left of it is
    // done now, or at a later cycle.
    auto say = [&] {
      if (said || announced_.count(recPath)) return;
      announced_.insert(recPath);
      std::string placed, since, gone;
      for (std::size_t i = 0; i + 1 < rec->moves.size(); ++i)
        placed += "    " + BaseName(rec->moves[i].to) + " -> " + DirName(rec->moves[i].to) + "\n";
      for (const FileMove& m : rec->moves)
        if (!IsPlaced(m)) (plat::PathExists(m.to) ? since : gone) += " " + m.to;
      const std::string how = thisRun ? " was interrupted by a fault" : " was interrupted when DRELK ended";
      if (!since.empty() || !gone.empty()) {
        // Filed, but no longer whole: a later filing took some of its names, or a command
        // or the operator took some of its files away.
        host_.Log(
            "The filing of " + rec->source + how + " after every file of it took its name, as " +
            target +
            (since.empty() ? std::string() : "; since then a later filing has replaced:" + since) +
            (gone.empty() ? std::string() : "; since then these are no longer there:" + gone) +
            ".\n");
      } else {
        host_.Log("The filing of " + rec->source + how +
                  (placedNow ? "; every file of it stands under its name now.\n" : " after every file of it took its name.\n") +
                  placed + "U-File filed: " + target + "\n");
      }
      retry_.erase(rec->source);
    };
    if (rec->phase != FilingRec::kPlaced) {
      rec->phase = FilingRec::kPlaced;
      WriteRecordFile(recPath, FormatFilingRec(*rec), nullptr, say);
    }
    say();
    if (!FinishFileSet(rec->moves, &why)) return pending("is done; what it replaced cannot be removed yet");
    if (plat::IsRegularFile(hold)) {
      // What stands under the filed name does not hold it (nothing, or another file): the
      // U-file goes back rather than away.
      host_.Log("The filed U-File " + target +
                (plat::PathExists(target) ? " holds another file now" : " is gone") +
                "; its copy " + hold + " goes back under its name.\n");
      why = "it waits as " + hold;
      filedGone_.insert(hold);
      if (!PutBackHeld(hold, rec->source)) return pending("is done; its U-File cannot be put back yet");
    }
    if (!id.empty()) RemoveTree(FilingFilesDir(id));
    if (!RemoveRecordFile(recPath, &why)) return pending("is done; its record cannot be removed yet");
    noted_.erase(recPath);
    announced_.erase(recPath);
    recordedThisRun_.erase(recPath);
    return;
  }
  const std::string reason = rec->reason;
  if (!UndoFileSet(rec->moves, &why)) {
    if (rec->reason.empty()) {
      rec->reason = why;
      WriteRecordFile(recPath, FormatFilingRec(*rec));
    }
    return pending("cannot be undone yet");
  }
  // The record goes last: a hold it no longer names would wait for nobody in a directory
  // that is no longer searched.
  if (!RemoveRecordFile(PostDuePath(id), &why)) return pending("cannot be undone yet");
  if (undoneSaid_.insert(recPath).second) {
    const std::string how =
        !reason.empty() ? " could not be finished: " + reason + "\n    It was undone"
        : thisRun       ? " was stopped by a fault before its files took their names; it was undone"
                        : " had not ended when DRELK ended; it was undone";
    host_.Log("The filing of " + rec->source + how + ": the files under its names are as they were before it.\n");
  }
  why = "it waits as " + hold;
  if (!PutBackHeld(hold, rec->source)) return pending("is undone; its U-File cannot be put back yet");
  if (!forget()) return pending("is undone; its record cannot be removed yet");
  undoneSaid_.erase(recPath);
}

bool C_UFileCycle::IsSearched(const std::string& path) const {
  const BatchSettingsRec& s = BatchSettings();
  const std::string dir = ResolvedPath(DirName(path)) + "/";
  for (int i = 0; i < std::clamp(s.numDir, 0, kMaxDirEntries); ++i) {
    const std::string& in = s.dirs[static_cast<std::size_t>(i)].uFileDir;
    if (DirectoryRoot(in).empty()) continue;
    std::string top = ResolvedPath(in);
    if (top.empty() || top.back() != '/') top += '/';
    if (dir.compare(0, top.size(), top) == 0) return true;
  }
  return false;
}

// A filing that was undone gives its U-file back by its record, wherever the search
// directories are now: under its name, or, when a newer copy took the name meanwhile, as
// the earlier copy of the two.
bool C_UFileCycle::PutBackHeld(const std::string& hold, const std::string& source) {
  pendingHolds_.erase(hold);
  if (!CanLookAt(hold)) return false;           // an inbox that cannot be looked into now
  if (!plat::IsRegularFile(hold)) return true;  // never taken, or back already
  if (IsSearched(source)) {
    std::vector<std::string> group{hold};
    for (const std::string& f : ListRegularFiles(DirName(source)))
      if (ParkedSourceOf(f) == source && f != hold) group.push_back(f);
    ResolveParked(group, true);
    return !plat::IsRegularFile(hold);
  }
  return UnhideCopies(source);
}

// Nobody takes a hidden copy in a directory that is no longer searched: the newest copy
// gets the name when it is free, and each earlier one is set aside beside it.
bool C_UFileCycle::UnhideCopies(const std::string& source) {
  const std::string hold = HoldPathOf(source);
  const char* unsearched = "its directory is no longer searched by DRELK, so it waits there for the operator";
  std::map<int, std::string> copies;
  if (plat::IsRegularFile(hold)) copies[0] = hold;
  for (const std::string& f : ListRegularFiles(DirName(source))) {
    int k = 0;
    if (ParkedSourceOf(f, &k) == source && k > 0) copies[k] = f;
  }
  bool ok = true;
  const bool nameFree = !plat::PathExists(source);
  for (auto it = copies.begin(); it != copies.end(); ++it) {
    const std::string& copy = it->second;
    const char* which = it->first == 0 ? "the copy that was being filed" : "a newer copy that waited behind it";
    if (std::next(it) == copies.end() && nameFree) {
      if (!RenameNoReplace(copy, source)) {
        NoteSkip(copy, std::string("cannot be put back under its name: ") + std::strerror(errno));
        return false;
      }
      Forget(source);
      host_.Log("U-File " + source + " is back under its name (" + which + ", from " + copy + "); " + unsearched + ".\n");
      continue;
    }
    std::string aside = source + ".unfiled";
    for (int i = 2; plat::PathExists(aside) || plat::IsRegularFile(aside); ++i) aside = source + ".unfiled-" + std::to_string(i);
    if (!RenameNoReplace(copy, aside)) {
      NoteSkip(copy, std::string("cannot be set aside: ") + std::strerror(errno));
      ok = false;
      continue;
    }
    host_.Log("U-File " + source + " (" + which + ", from " + copy + ") is kept as " + aside + ": " +
              (nameFree ? "the newest copy takes its name" : "a newer copy stands under its name") + ", and " + unsearched + ".\n");
  }
  return ok;
}

// The copies that wait behind a held one are on record (by their name's source), so that
// they are given back also where the search directories changed since.
void C_UFileCycle::RecoverParked() {
  for (const std::string& path : ListRegularFiles(scratchHeld_)) {
    std::string id, source;
    if (!RecordId(BaseName(path), "Parked.", id) || id.empty()) continue;
    if (!ReadRecordFile(path, source)) continue;  // read again at the next cycle
    while (!source.empty() && source.back() == '\n') source.pop_back();
    if (source.empty()) {
      RemoveRecordFile(path);
      continue;
    }
    if (FilingOnRecord(source)) continue;  // its filing, still on record, decides
    if (IsSearched(source)) {
      bool waiting = plat::IsRegularFile(HoldPathOf(source));
      for (const std::string& f : ListRegularFiles(DirName(source))) waiting = waiting || ParkedSourceOf(f) == source;
      if (waiting) continue;  // the search gives them back
    } else if (!UnhideCopies(source)) {
      continue;
    }
    RemoveRecordFile(path);
  }
}

// The scratch directory belongs to one Drelk at a time: another copy (another user, or
// another machine on a shared disk) that uses it would mix its files with ours.
bool C_UFileCycle::HoldScratch(const std::string& scratch) {
  const std::string resolved = ResolvedPath(scratch);
  if (scratchLockFd_ >= 0 && resolved == scratchHeld_) return true;
  ReleaseScratch();
  const std::string lockPath = JoinPath(resolved, ".Drelk.lock");
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno;
    ::close(fd);
  } else if (fd >= 0) {
    scratchLockFd_ = fd;
    scratchHeld_ = resolved;
    return true;
  }
  if (err == EWOULDBLOCK)
    Alert(13, kLevelAlert, 15000,
          "The scratch directory " + resolved +
              " is in use by another copy of DRELK.\nTo correct this problem, select \"Configuration | "
              "Miscellaneous.\"\n");
  else
    Alert(13, kLevelAlert, 15000,
          "The scratch directory " + resolved + " cannot be locked (" + std::strerror(err) +
              ").\nTo correct this problem, select \"Configuration | Miscellaneous.\"\n");
  return false;
}

void C_UFileCycle::NoteSkip(const std::string& path, const std::string& reason) {
  std::string& last = noted_[path];
  if (last == reason) return;
  last = reason;
  host_.Log("Skipped " + path + ": " + reason + "\n");
}

void C_UFileCycle::MarkFailed(const std::string& path, const std::string& reason, bool incomplete) {
  const auto stamp = StampOf(path);
  if (!stamp) return;  // gone: nothing waits
  failed_[path] = Failed{*stamp, reason, incomplete};
  noted_[path] = "failed";
  if (incomplete)
    host_.Log("U-File " + path + " is INCOMPLETE: " + reason + "\n    It is not filed; it is converted again when it changes, or, unchanged for " +
              std::to_string(CutEndWaitMinutes()) + " min, up to its cut end.\n");
  else
    host_.Log("U-File " + path + " FAILED: " + reason +
              "\n    It is not converted again until it changes (or DRELK is restarted); it waits for the "
              "operator.\n");
}

// A fault of the system rather than of the U-file: nothing is held against the file, which
// is taken again at the next cycle. Each kind is logged once until a U-file is filed.
void C_UFileCycle::MachineFault(const std::string& kind, const std::string& reason) {
  // Tried again after 1, 2, 4 ... cycles, never more than an hour apart.
  Retry& r = retry_[uFilePath_];
  const int delay = std::max(1, GetSearchDelay());
  r.cycles = r.cycles == 0 ? 1 : std::min(r.cycles * 2, std::max(1, 60 / delay));
  r.due = cyclesCompleted_ + r.cycles;
  machineNoted_.insert(kind);
  // Each file it holds says why and when it is tried again, once for each kind of fault.
  if (!machineFileNoted_.insert({uFilePath_, kind}).second) return;
  host_.Log("U-File " + uFilePath_ + " was not processed: " + reason +
            "\n    This is a fault of the system, not of the U-File: it is tried again " +
            (r.cycles == 1 ? std::string("at the next cycle")
                           : "after " + std::to_string(r.cycles) + " cycles (" + std::to_string(r.cycles * delay) + " min)") +
            ".\n");
}

void C_UFileCycle::MachineAlert(const std::string& kind, int slot, int level, int ms, const std::string& text) {
  host_.SetTaskAlert(slot, level, ms, machineNoted_.count(kind) == 0, text);
}

bool C_UFileCycle::ChangedSinceTaken() {
  const auto now = StampOf(uFilePath_);
  return !takenStamp_ || !now || !(*now == *takenStamp_) || !plat::IsFileLockFree(uFilePath_);
}

// A Drelk that ended between filing a U-file and starting all of its post-convert commands
// left a record of those due; they run now, before the first search.
bool C_UFileCycle::RecoverPostCommands() {
  C_PostCmdJournal& j = PostCmdJournal();
  if (scratchHeld_.empty()) return false;
  for (const std::string& path : ListRegularFiles(scratchHeld_)) {
    std::string id;
    if (!RecordId(BaseName(path), "Postcmds.", id)) continue;
    // Due only once its filing stands: a filing still on record decides first.
    bool placedOnRecord = false;
    if (plat::PathExists(FilingRecPath(id))) {
      const auto f = ReadFilingRec(FilingRecPath(id));
      if (!f || !PastPlacement(*f)) continue;
      placedOnRecord = true;
    }
    j.SetPath(path);
    // This run has run these commands already, or ran them and could not remove the record:
    // never twice.
    if (dueThisRun_.count(path)) {
      if (j.Remove()) dueThisRun_.erase(path);
      continue;
    }
    std::string unreadable;
    auto rec = j.Load(&unreadable);
    if (!rec && !unreadable.empty() && plat::PathExists(path)) {
      NotePending(path, "The record of post-convert commands due cannot be read now (" +
                            unreadable + "); it is read again at the next cycle.\n");
      continue;
    }
    if (!rec) {
      host_.Log("The record of post-convert commands due (" + path + ") is damaged and was removed.\n");
      j.Remove();
      continue;
    }
    // The record is written before the U-file is filed: it counts only when the filing did.
    const bool filed = plat::IsRegularFile(rec->target) && (placedOnRecord || !plat::PathExists(rec->source));
    const int total = std::clamp(GetNumPostDldCmd(), 0, kMaxPostCommands);
    std::vector<int> order;
    std::string again, rest;
    for (int i = 0; i < total; ++i) {
      if (rec->done.count(i)) continue;
      order.push_back(i);
      (rec->started.count(i) ? again : rest) += " " + std::to_string(i + 1);
    }
    if (!filed || !GetEnablePostCnvtCmd() || order.empty()) {
      if (filed && !order.empty())
        host_.Log("Post-convert commands are switched off: the commands due for " + rec->target + " are not run.\n");
      // Filed, and taken away since (by a command that sent it, say).
      else if (!order.empty() && !plat::PathExists(rec->source) && !plat::PathExists(rec->target))
        host_.Log("The post-convert commands due for " + rec->target +
                  " are not run: the U-File is no longer there.\n");
      j.Remove();
      continue;
    }
    // A file that a later filing has replaced since is no longer this filing's: a command
    // that names it gets a warning and is not run.
    std::set<std::string> replaced;
    for (const auto& [path, id] : rec->placed)
      if (FileIdentity(path) != id) replaced.insert(PlacedKey(path));
    if (replaced.count(PlacedKey(rec->target))) {
      host_.Log("The post-convert commands due for " + rec->target +
                " are not run: the U-File under that name has been replaced since it was filed.\n");
      j.Remove();
      continue;
    }
    if (!replaced.empty()) ForgetReplaced(rec->context, replaced);
    host_.Log("DRELK ended before the post-convert commands of " + rec->target + " had all ended.\n" +
              (again.empty() ? std::string()
                             : "    Interrupted when DRELK ended, started again now: number" + again + ".\n") +
              (rest.empty() ? std::string() : "    Not started before, started now: number" + rest + ".\n"));
    postCmds_.SetContext(rec->context);
    uFilePath_ = rec->target;
    j.order = order;
    j.active = *rec;
    dueThisRun_.insert(path);
    return true;
  }
  j.SetPath({});
  return false;
}

std::string C_UFileCycle::DirectoryRoot(const std::string& text) {
  std::string t = text;
  TrimBlanks(t);
  const auto dollar = t.find('$');
  if (dollar != std::string::npos) t.resize(dollar);
  TrimBlanks(t);
  return t;
}

void C_UFileCycle::Alert(int slot, int level, int ms, const std::string& text) {
  host_.SetTaskAlert(slot, level, ms, true, text);
}

void C_UFileCycle::Start() {
  StartInterval(1, searchInterval_);
  idleTimerOn_ = true;
  procTimerOn_ = false;
}

void C_UFileCycle::Stop() {
  idleTimerOn_ = false;
  procTimerOn_ = false;
  if (idlePriority_) {
    host_.SetIdlePriority(false);
    idlePriority_ = false;
  }
}

void C_UFileCycle::OnSearchNoActionTimerTick() {
  if (!idleTimerOn_) return;
  if (!idlePriority_) {
    host_.SetIdlePriority(true);
    idlePriority_ = true;
  }
  if (host_.StatusPanel(2) != "Sleeping") host_.SetStatusPanel(2, "Sleeping");
  if (IntervalExpired(searchInterval_)) {
    state_ = kCheckPrograms;
    procTimerOn_ = true;
    idleTimerOn_ = false;
    StartInterval(static_cast<std::int64_t>(GetSearchDelay()) * 60000, searchInterval_);
  }
}

void C_UFileCycle::OnUfileProcessingTimerTick() {
  if (!procTimerOn_) return;
  if (idlePriority_) {
    host_.SetIdlePriority(false);
    idlePriority_ = false;
  }
  switch (state_) {
    case kCheckPrograms:
      // A conversion or a post-convert run left going by a Stop finishes first: the
      // conversion window converts one U-file at a time.
      if (conversion_.Busy() || runner_.Running()) break;
      host_.SetStatusPanel(2, "Searching");
      if (CheckPrograms()) {
        state_ = kNextDirectory;
        dirIndex_ = 0;
        fileIndex_ = 0;
        // Commands a filing left due (a crash, a fault) run before the search.
        recoveredRun_ = RecoverPostCommands();
        if (recoveredRun_) state_ = kPostCheck;
      } else {
        state_ = kEndOfCycle;
      }
      break;
    case kNextDirectory:
      host_.SetStatusPanel(2, "Searching");
      NextDirectory();
      host_.SetStatusPanel(2, "");
      break;
    case kNextUFile:
      host_.SetStatusPanel(2, "Processing");
      NextUFile();
      break;
    case kConversion:
      WaitConversion();
      break;
    case kConverted:
      state_ = kFiling;
      break;
    case kFiling:
      FileProcessedUFile();
      break;
    case kPostCheck:
      CheckPostConvert();
      break;
    case kPostStart:
      StartPostConvert();
      break;
    case kPostWait:
      WaitPostConvert();
      break;
    case kEndOfCycle:
      state_ = kIdle;
      procTimerOn_ = false;
      idleTimerOn_ = true;
      host_.SetStatusPanel(2, "");
      host_.SetStatusPanel(3, "");
      search_.reset();
      // Forget what is no longer there.
      for (auto it = watch_.begin(); it != watch_.end();)
        it = plat::PathExists(it->first) ? std::next(it) : watch_.erase(it);
      for (auto it = failed_.begin(); it != failed_.end();)
        it = plat::PathExists(it->first) ? std::next(it) : failed_.erase(it);
      for (auto it = noted_.begin(); it != noted_.end();)
        it = plat::PathExists(it->first) ? std::next(it) : noted_.erase(it);
      ++cyclesCompleted_;
      break;
    default:
      Alert(6, kLevelAlert, 15000, "DRELK Has entered into an unknown state and must be\n restarted.\n");
      host_.SetStatusPanel(2, "");
      host_.SetStatusPanel(3, "");
      break;
  }
}

bool C_UFileCycle::CheckPrograms() {
  for (const char* prog : {"Brenquad", "Skeldorn"}) {
    if (!ProgramPresent(config_.programDir, prog)) {
      Alert(13, kLevelAlert, 15000,
            std::string("CONVERSION ERROR:  Required program not in expected location.\n"
                        "        Please insure that ") +
                prog + ".exe is located in the\n        same directory as DRELK.exe.\n");
      return false;
    }
  }
  const std::string scratch = GetScratchDir();
  if (scratch.empty() || !MakeDirectories(scratch)) {
    Alert(13, kLevelAlert, 15000,
          "The scratch directory could not be created on this system. To\ncorrect this problem, "
          "select \"Configuration | Miscellaneous.\"\n");
    return false;
  }
  if (!HoldScratch(scratch)) return false;
  RecoverFilings();
  if (GetEnablePostCnvtCmd()) {
    postCmds_.FillSampleContext();
    const int n = std::clamp(GetNumPostDldCmd(), 0, kMaxPostCommands);
    for (int i = 0; i < n; ++i) {
      const PostCommandRec c = GetPostCommand(i);
      if (!c.enabled) continue;
      const DirTranslation cmd = postCmds_.Translate(c.commandLine, c.workingDir);
      if (cmd.warnings > 0) {
        Alert(9, kLevelWarning, 15000,
              std::string("There are Warning[s] in the Post-Convert ") +
                  "Commands.  \nDrelk will continue to process U-Files, " +
                  "but you are \nstrongly advised to correct these warnings.");
        break;
      }
    }
  }
  return true;
}

void C_UFileCycle::NextDirectory() {
  const int taken = dirIndex_++;
  fileIndex_ = 0;
  BatchSettingsRec& s = BatchSettings();
  if (taken >= std::clamp(s.numDir, 0, kMaxDirEntries)) {
    state_ = kEndOfCycle;
    return;
  }
  search_.reset();
  queue_.clear();
  deferred_.clear();
  entry_ = s.dirs[static_cast<std::size_t>(taken)];

  // The entry's output directories and the scratch directory are left out of the search,
  // and nothing else: a filed U-file found again would be taken for a new one.
  auto exclusions = std::make_shared<C_SearchExclusions>();
  exclusions->Add(entry_.procUFileDir, "processed U-File directory");
  exclusions->Add(entry_.besDir, "BES output directory");
  exclusions->Add(entry_.rinexDir, "RINEX output directory");
  exclusions->Add(GetScratchDir(), "scratch directory");
  std::vector<std::pair<std::string, std::string>> left;
  auto walk = [&] {
    left.clear();
    auto found = std::make_unique<cRecurseToFindFile>();
    found->SetSkip([exclusions, &left](const std::string& dir) {
      const std::string* why = exclusions->Excludes(dir);
      if (why) left.emplace_back(dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir, *why);
      return why != nullptr;
    });
    // Resolved, so that the directories walked compare with the resolved exclusions.
    found->Search(ResolvedPath(entry_.uFileDir), "U*.*");
    return found;
  };
  auto search = walk();
  // U-files parked under names of Drelk's take their names first.
  if (!search->Held().empty()) {
    ResolveParked(search->Held());
    search = walk();
  }
  for (const auto& [dir, why] : left) {
    std::string& last = notedDirs_[dir];
    if (last != why) host_.Log("Search of " + entry_.uFileDir + " leaves out " + dir + " (" + why + ")\n");
    last = why;
  }
  for (const auto& [dir, why] : search->UnreadableDirectories()) {
    std::string& last = notedDirs_[dir];
    if (last != why) host_.Log("Search of " + entry_.uFileDir + " cannot read " + dir + ": " + why + "\n");
    last = why;
  }
  if (search->FileCount() == 0) return;  // the next tick takes the next entry
  queue_ = search->Files();
  search_ = std::move(search);
  postCmds_.SetOutPath(entry_.procUFileDir);
  fileIndex_ = 0;
  state_ = kNextUFile;
}

C_UFileCycle::Candidate C_UFileCycle::IsUFileCandidate(const std::string& path, std::int64_t t) {
  const std::string name = BaseName(path);
  if (name.size() != 12) return Candidate::NotUFile;
  char first = 0, session = 0;
  std::string site, yearText;
  int year = 0, doy = 0;
  if (!CheckUFileName(name, path, first, site, session, yearText, year, doy)) return Candidate::NotUFile;
  if (!SiteCharsSafe(site)) return Candidate::NotUFile;
  const auto now = StampOf(path);
  if (!now) return Candidate::NotUFile;  // gone since the search
  if (auto f = failed_.find(path); f != failed_.end()) {
    if (f->second.stamp == *now) {
      // A cut end that has not moved for so long is the file's real end.
      if (!f->second.incomplete || !CutEndSettled(path, *now, t)) return Candidate::FailedBefore;
      host_.Log("U-File " + path + " has ended inside a record, unchanged, for " + std::to_string(CutEndWaitMinutes()) +
                " min or more: it is converted up to its cut end.\n");
    } else {
      host_.Log("U-File " + path + " has changed since it failed; it is converted again.\n");
    }
    failed_.erase(f);
  }
  if (auto r = retry_.find(path); r != retry_.end() && cyclesCompleted_ < r->second.due) return Candidate::Waiting;
  if (!plat::IsFileLockFree(path)) return Candidate::Busy;
  // A file met for the first time (or changed long ago) whose last write lies the settle
  // period back has stood still already: it is taken without waiting again.
  const std::int64_t ageMs = static_cast<std::int64_t>(plat::WallNow()) * 1000 - now->mtimeNs / 1000000;
  const Candidate fresh = ageMs >= kSettleMs ? Candidate::Take : Candidate::Settling;
  auto w = watch_.find(path);
  if (w == watch_.end()) {
    watch_[path] = Watch{*now, t};
    return fresh;
  }
  if (!(w->second.stamp == *now)) {
    // Moved within the settle period of the last look: a writer is at work. A change seen
    // only a cycle later may be long finished: it settles like a new file.
    const bool recent = t - w->second.since < kSettleMs;
    w->second = Watch{*now, t};
    return recent ? Candidate::Growing : fresh;
  }
  return t - w->second.since >= kSettleMs ? Candidate::Take : Candidate::Settling;
}

int C_UFileCycle::CutEndWaitMinutes() { return std::max(1, GetCutEndWait()); }

bool C_UFileCycle::CutEndSettled(const std::string& path, const UStamp& stamp, std::int64_t t) const {
  std::int64_t ageMs = static_cast<std::int64_t>(plat::WallNow()) * 1000 - stamp.mtimeNs / 1000000;
  if (auto w = watch_.find(path); w != watch_.end() && w->second.stamp == stamp) ageMs = std::max(ageMs, t - w->second.since);
  return ageMs >= static_cast<std::int64_t>(CutEndWaitMinutes()) * 60000;
}

// A child that failed may have failed through a full or broken scratch disk without saying
// so: a write there tells.
bool C_UFileCycle::ScratchWriteFails(std::string& why) const {
  const std::string probe = JoinPath(GetScratchDir(), ".drelk-probe");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    static const std::string block(1 << 16, '\0');
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) || ::fsync(fd) != 0)
      err = errno ? errno : ENOSPC;
    ::close(fd);
    ::unlink(probe.c_str());
  }
  if (err == 0) return false;
  why = "the scratch directory " + GetScratchDir() + " cannot be written: " + std::strerror(err);
  return true;
}

std::string C_UFileCycle::ScratchSub(const char* name) const { return JoinPath(GetScratchDir(), name); }

std::string C_UFileCycle::NothingToConvert() const {
  const std::string name = BaseName(uFilePath_);
  if (name.size() != 12) return {};
  // Skeldorn names its raw files with the session in upper case, whatever the U-file's.
  auto wrote = [&](char letter) {
    std::error_code ec;
    const auto raw = plat::FindNoCase(ScratchSub("BES"), std::string(1, letter) + name.substr(1));
    return raw && std::filesystem::is_regular_file(*raw, ec) &&
           std::filesystem::file_size(*raw, ec) > 0;
  };
  if (!wrote('B')) return "Skeldorn found no observations in it (it wrote no B-File): there is nothing to convert to RINEX";
  if (!wrote('E')) return "Skeldorn found no ephemeris in it (it wrote no E-File): there is nothing to convert to RINEX";
  return {};
}

void C_UFileCycle::NextUFile() {
  if (!search_) {
    state_ = kNextDirectory;
    return;
  }
  std::string found;
  // One time for the whole look: files first seen together settle together and are then
  // taken in the search's order.
  const std::int64_t now = plat::MonoMs();
  for (std::size_t examined = 0; examined < kCandidatesPerTick; ++examined) {
    if (fileIndex_ >= queue_.size()) {
      if (deferred_.empty()) {
        search_.reset();
        state_ = kNextDirectory;
        return;
      }
      // Those still settling are looked at again on the next tick, until each has stood
      // still for the settle period or has moved (then it waits for the next cycle).
      queue_ = std::move(deferred_);
      deferred_.clear();
      fileIndex_ = 0;
      return;
    }
    const std::string& path = queue_[fileIndex_++];
    switch (IsUFileCandidate(path, now)) {
      case Candidate::Take:
        // An earlier copy that could not be put back at the search comes first, and so does
        // the end of an earlier filing under the name: its records are this one's too.
        if (plat::PathExists(HoldPathOf(path)))
          NoteSkip(path, "waits behind the earlier copy " + HoldPathOf(path));
        else if (const std::string rec = EarlierFilingOnRecord(path); !rec.empty())
          NoteSkip(path, "waits until an earlier filing under its name has ended (" + rec + ")");
        else
          found = path;
        break;
      case Candidate::NotUFile:
        NoteSkip(path, "not a U-File name");
        break;
      case Candidate::Busy:
        NoteSkip(path, BusyReason(path));
        break;
      case Candidate::Growing:
        NoteSkip(path, "still being written (it changed within the last " + Seconds(kSettleMs) +
                           " s); it waits for the next cycle");
        break;
      case Candidate::Settling:
        deferred_.push_back(path);
        break;
      case Candidate::FailedBefore:
        break;  // said once when it failed
      case Candidate::Waiting:
        NoteSkip(path, "waits after a fault of the system (see above)");
        break;
    }
    if (!found.empty()) break;
  }
  if (found.empty()) return;  // the next tick goes on with the following candidate
  noted_.erase(found);
  takenStamp_ = StampOf(found);
  // A change of the entry's output directories applies from the next U-file on; the one
  // taken keeps what it began with, up to its filing.
  {
    const BatchSettingsRec& s = BatchSettings();
    const int index = dirIndex_ - 1;
    if (index >= 0 && index < std::clamp(s.numDir, 0, kMaxDirEntries) &&
        std::string(s.dirs[static_cast<std::size_t>(index)].uFileDir) == std::string(entry_.uFileDir))
      entry_ = s.dirs[static_cast<std::size_t>(index)];
  }

  uFilePath_ = found;
  host_.SetStatusPanel(3, found);
  const std::string bes = ScratchSub("BES");
  if (!MakeDirectories(bes)) {
    Alert(13, kLevelAlert, 15000,
          "The BES scratch sub-directory could not be created on this system. To\ncorrect this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  const std::string rnx = ScratchSub("RNX");
  if (!MakeDirectories(rnx)) {
    Alert(13, kLevelAlert, 15000,
          "The RNX scratch sub-directory  could not be created on this system.\nTo correct this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  // What a failed or cancelled conversion left behind must not be filed with this one.
  if (!EmptyDirectoryFiles(bes) || !EmptyDirectoryFiles(rnx)) {
    Alert(13, kLevelAlert, 15000,
          "The scratch sub-directories could not be emptied on this system. To\ncorrect this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  std::int32_t convert = 0, naming = 0;
  long duration = 900;
  GetAutoRinex(&convert, &naming, &duration);
  ConversionJob job;
  job.uFilePath = found;
  job.fileDuration = duration;
  job.naming103 = naming;
  job.siteTablePath = config_.siteTablePath;
  job.convertRinex = convert;
  convert_ = convert;
  job.unpack = 1;
  job.rinexDir = rnx;
  job.rawDir = bes;
  job.acceptCutEnd = takenStamp_ && CutEndSettled(found, *takenStamp_, now);
  conversion_.Start(job);
  conversion_.Show();
  state_ = kConversion;
}

void C_UFileCycle::WaitConversion() {
  if (conversion_.Busy()) return;
  const bool done = conversion_.Success() || conversion_.Error();
  if (done && ChangedSinceTaken()) {
    // Written to while it was converted: what was made from it is not the file as it will
    // be. Nothing is filed; the next cycle takes it once it stands still.
    EmptyDirectoryFiles(ScratchSub("BES"));
    EmptyDirectoryFiles(ScratchSub("RNX"));
    watch_.erase(uFilePath_);
    NoteSkip(uFilePath_, "changed while it was converted; its outputs were discarded and it waits for the next cycle");
    state_ = kNextUFile;
    return;
  }
  if (conversion_.Success()) {
    const std::vector<std::string> warns = conversion_.Warnings();
    if (std::any_of(warns.begin(), warns.end(), [](const std::string& w) { return IsCutEndWarning(w); }))
      host_.Log("U-File " + uFilePath_ + " ends inside a record and has not changed for " +
                std::to_string(CutEndWaitMinutes()) +
                " min or more: it was converted up to its cut end and is filed with a WARNING.\n");
    if (!warns.empty()) {
      std::string text = "U-File " + BaseName(uFilePath_) + " was converted with warnings:\n";
      for (const std::string& w : warns) text += "    " + w + "\n";
      Alert(11, kLevelWarning, 15000, text);
    }
    state_ = kConverted;
  } else if (conversion_.Cancelled()) {
    Alert(11, kLevelWarning, 15000,
          "U-File Scan/Convert Process terminated by user action.\nYou will need to restart the "
          "process when you are ready.\n");
    host_.StopProcessing();
    state_ = kIdle;
  } else if (conversion_.Error()) {
    std::string why = conversion_.FailureReason();
    if (why.empty()) why = "the conversion failed";
    ConvFault fault = conversion_.Fault();
    // What the unpacker wrote tells: a U-file it unpacked whole that yields no observations
    // or no ephemeris has nothing to convert, whatever the converter said of it.
    if (fault == ConvFault::Machine && convert_ && conversion_.UnpackedWhole() && !conversion_.ChildKilledBySignal()) {
      const std::string nothing = NothingToConvert();
      if (!nothing.empty()) {
        fault = ConvFault::UFile;
        why = nothing + " (" + why + ")";
      }
    }
    std::string probeWhy;
    if (fault == ConvFault::UFile && ScratchWriteFails(probeWhy)) {
      fault = ConvFault::Machine;
      why = probeWhy + " (" + why + ")";
    }
    // A U-file that ends its child by a signal again and again is what kills it.
    bool killer = false;
    if (fault == ConvFault::Machine && conversion_.ChildKilledBySignal() && takenStamp_) {
      Killed& k = killed_[uFilePath_];
      if (!(k.stamp == *takenStamp_)) k = Killed{*takenStamp_, 0};
      killer = ++k.times >= 3;
    }
    if (killer) {
      Alert(11, kLevelWarning, 15000,
            "U-File Convert Process yields an error: conversion,\npost-commands, and move operation "
            "no run for this file.\nOperator is expected to manually process this file.\n");
      killed_.erase(uFilePath_);
      MarkFailed(uFilePath_, why + " (the third time its conversion was ended by a signal)");
    } else if (fault == ConvFault::Machine) {
      const std::string kind = "conversion: " + why.substr(0, why.find_first_of(":;"));
      MachineAlert(kind, 11, kLevelWarning, 15000,
                   "U-File Convert Process could not run on this system: the file is tried again later.\n");
      MachineFault(kind, why);
    } else if (fault == ConvFault::CutEnd) {
      std::string text = "U-File " + BaseName(uFilePath_) + " ends inside a record: it is not filed and waits for the rest.\n";
      for (const std::string& w : conversion_.Warnings()) text += "    " + w + "\n";
      host_.SetTaskAlert(11, kLevelWarning, 15000, false, text);
      MarkFailed(uFilePath_, why, true);
    } else {
      Alert(11, kLevelWarning, 15000,
            "U-File Convert Process yields an error: conversion,\npost-commands, and move operation "
            "no run for this file.\nOperator is expected to manually process this file.\n");
      MarkFailed(uFilePath_, why);
    }
    EmptyDirectoryFiles(ScratchSub("BES"));
    EmptyDirectoryFiles(ScratchSub("RNX"));
    state_ = kNextUFile;
  } else {
    search_.reset();
    state_ = kEndOfCycle;
  }
}

bool C_UFileCycle::TranslateDir(const std::string& text, const char* what, std::string& out) {
  std::string t = text;
  TrimBlanks(t);
  const DirTranslation tr = postCmds_.Translate(t, "");
  out = tr.text;
  TrimBlanks(out);
  if (tr.warnings > 0) {
    Alert(12, kLevelAlert, 15000,
          std::string("MOVE ERROR:  The ") + what + " directory of this U-File holds warnings (" +
              postCmds_.WarningText(tr.firstCode) +
              ").\nThe U-File and its outputs were not moved. User should correct the directory entry.\n" +
              NoPostNote());
    host_.Log("    directory text: " + t + "\n    U-File: " + uFilePath_ + "\n");
    return false;
  }
  // A relative result would land below whatever directory Drelk was started in.
  if (out.empty() || out[0] != '/' || HasDotDot(out)) {
    Alert(12, kLevelAlert, 15000,
          std::string("MOVE ERROR:  The ") + what +
              " directory of this U-File is empty, not a full path or holds \"..\".\nThe U-File and its outputs "
              "were not moved. User should correct the directory entry.\n" +
              NoPostNote());
    host_.Log("    directory: " + out + "\n    U-File: " + uFilePath_ + "\n");
    return false;
  }
  return true;
}

std::string C_UFileCycle::UnfiledDir() const {
  return JoinPath(JoinPath(GetScratchDir(), "UNFILED"), BaseName(uFilePath_));
}

// A U-file that is not filed keeps the outputs of any copy already filed as they are; this
// conversion's outputs go to a place of their own, named after the U-file.
void C_UFileCycle::LeaveUnfiledOutputs() {
  const int convert = convert_;
  const std::string place = UnfiledDir();
  const std::string bes = JoinPath(place, "BES"), rnx = JoinPath(place, "RNX");
  bool any = false, ok = true;
  auto park = [&](const std::string& from, const std::string& to) {
    const auto files = ListRegularFiles(from);
    if (files.empty()) return;
    any = true;
    if (!MakeDirectories(to)) {
      ok = false;
      return;
    }
    for (const std::string& f : files)
      if (!MoveReplacing(f, JoinPath(to, BaseName(f)))) ok = false;
  };
  park(ScratchSub("BES"), bes);
  if (convert) park(ScratchSub("RNX"), rnx);
  postCmds_.SetOutPath(DirName(uFilePath_));
  postCmds_.SetRawOutPath(bes);
  postCmds_.SetRinexOutPath(rnx);
  if (any)
    Alert(4, kLevelWarning, 30000,
          "The outputs of a U-File that was not filed were left in\n    " + place +
              (ok ? "\n" : "\n    (some of them could not be moved there and stay in the scratch directory)\n"));
}

// The U-file is taken out of its search directory under a name of its own before it is
// filed, and only when that file is the one converted: a copy that arrives meanwhile under
// its name stays where it arrived, and is taken as a new file.
std::string C_UFileCycle::HoldPathOf(const std::string& source) {
  return JoinPath(DirName(source), "." + BaseName(source) + ".drelk-hold");
}

namespace {

bool SameContentStamp(const C_UFileCycle::UStamp& a, const C_UFileCycle::UStamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

}  // namespace

bool C_UFileCycle::RestoreHeld(const std::string& hold, const std::string& source) {
  if (RenameNoReplace(hold, source)) return true;
  const int err = errno;
  host_.Log("U-File " + source + " could not be put back from " + hold + " (" +
            (err == EEXIST ? std::string("a newer copy arrived under its name") : std::string(std::strerror(err))) +
            "); it is taken again at the next search" + (err == EEXIST ? ", before the newer copy" : "") + ".\n");
  return false;
}

std::string C_UFileCycle::NextPathOf(const std::string& source, int k) {
  return JoinPath(DirName(source), "." + BaseName(source) + ".drelk-next-" + std::to_string(k));
}

std::string C_UFileCycle::ParkedSourceOf(const std::string& parked, int* k) {
  const std::string name = BaseName(parked);
  static const std::string kHold = ".drelk-hold", kNext = ".drelk-next-";
  if (name.size() < 2 || name[0] != '.') return {};
  if (name.size() > 1 + kHold.size() && name.compare(name.size() - kHold.size(), kHold.size(), kHold) == 0) {
    if (k) *k = 0;
    return JoinPath(DirName(parked), name.substr(1, name.size() - 1 - kHold.size()));
  }
  const auto at = name.rfind(kNext);
  if (at == std::string::npos || at < 2) return {};
  const std::string digits = name.substr(at + kNext.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  if (k) *k = std::stoi(digits);
  return JoinPath(DirName(parked), name.substr(1, at - 1));
}

void C_UFileCycle::Forget(const std::string& path) {
  watch_.erase(path);
  failed_.erase(path);
  retry_.erase(path);
  killed_.erase(path);
  noted_.erase(path);
}

// U-files under names of Drelk's: at the hold name of a filing that an earlier run did not
// end, or waiting (a newer copy that arrived under the name meanwhile). The held copy is
// the candidate it was and takes the name first; the newer copy gets it back once the held
// one is filed, or kept under a name of its own after it was refused. Neither is deleted.
void C_UFileCycle::ResolveParked(const std::vector<std::string>& parked, bool byRecord) {
  struct Group {
    bool hold = false;
    std::map<int, std::string> next;
  };
  std::map<std::string, Group> groups;
  for (const std::string& p : parked) {
    int k = 0;
    const std::string source = ParkedSourceOf(p, &k);
    if (source.empty()) continue;
    if (k == 0)
      groups[source].hold = true;
    else
      groups[source].next[k] = p;
  }
  for (auto& [source, g] : groups) {
    const std::string hold = HoldPathOf(source);
    if (!byRecord && FilingOnRecord(source)) continue;  // its filing, still on record, decides
    if (g.hold) {
      if (!plat::PathExists(source)) {
        if (!RenameNoReplace(hold, source)) {
          NoteSkip(hold, std::string("cannot be put back under its name: ") + std::strerror(errno));
          continue;
        }
        Forget(source);
        host_.Log("U-File " + source + " was put back from " + hold +
                  (filedGone_.count(hold)     ? " as its filed copy is no longer there"
                   : heldThisRun_.count(hold) ? " once its filing was undone"
                                              : " (left by an earlier run)") +
                  "; it is converted and filed again.\n");
        heldThisRun_.erase(hold);
        filedGone_.erase(hold);
        continue;
      }
      const int k = g.next.empty() ? 1 : g.next.rbegin()->first + 1;
      const std::string next = NextPathOf(source, k);
      std::string why;
      if (!WriteRecordFile(ParkedRecPath(source), source + "\n", &why)) {
        NoteSkip(source, "waits behind the earlier copy " + hold + ", which cannot be taken first (" + why + ")");
        continue;
      }
      if (!RenameNoReplace(source, next)) {
        NoteSkip(source, "waits behind the earlier copy " + hold + ", which cannot be taken first (" + std::strerror(errno) + ")");
        continue;
      }
      if (!RenameNoReplace(hold, source)) {
        const int err = errno;
        RenameNoReplace(next, source);
        NoteSkip(source, "waits behind the earlier copy " + hold + ", which cannot be taken first (" + std::strerror(err) + ")");
        continue;
      }
      Forget(source);
      host_.Log("U-File " + source +
                (filedGone_.count(hold)     ? " was filed, and its filed copy is no longer there"
                 : heldThisRun_.count(hold) ? " was being filed until its filing was undone"
                                            : " was being filed when an earlier run ended") +
                " (" + hold +
                "), and a newer copy has arrived under its name since.\n    The earlier copy is "
                "taken first, under its name; the newer "
                "copy waits as " +
                next + " and is taken after it.\n");
      heldThisRun_.erase(hold);
      filedGone_.erase(hold);
      continue;
    }
    if (g.next.empty()) continue;
    const std::string& next = g.next.begin()->second;
    if (plat::PathExists(source)) {
      // The earlier copy keeps the name until it is filed, or has failed unchanged.
      const auto f = failed_.find(source);
      const auto stamp = StampOf(source);
      if (f == failed_.end() || !stamp || !(f->second.stamp == *stamp)) continue;
      std::string aside = source + ".unfiled";
      for (int i = 2; plat::PathExists(aside) || plat::IsRegularFile(aside); ++i) aside = source + ".unfiled-" + std::to_string(i);
      if (!RenameNoReplace(source, aside)) {
        NoteSkip(next, "waits for " + source + ", which cannot be set aside (" + std::strerror(errno) + ")");
        continue;
      }
      host_.Log("U-File " + source + " was not filed (" + f->second.reason + ").\n    It is kept as " + aside +
                ", so that the newer copy can take its name.\n");
      Forget(source);
    }
    if (!RenameNoReplace(next, source)) {
      NoteSkip(next, std::string("cannot be put back under its name: ") + std::strerror(errno));
      continue;
    }
    Forget(source);
    host_.Log("U-File " + source + " (the newer copy, from " + next + ") is back under its name and is taken as a new U-File.\n");
    if (g.next.size() == 1) RemoveRecordFile(ParkedRecPath(source));
  }
}

C_UFileCycle::TakeResult C_UFileCycle::TakeForFiling(const std::string& source, const std::string& hold,
                                                     std::string& why) {
  if (!takenStamp_) return TakeResult::Replaced;
  if (!RenameNoReplace(source, hold)) {
    const int err = errno;
    if (err == ENOENT) return TakeResult::Gone;
    why = "it cannot be taken from its directory (" + hold + ": " + std::strerror(err) + ")";
    return TakeResult::Failed;
  }
  const auto now = StampOf(hold);
  if (now && SameContentStamp(*now, *takenStamp_) && plat::IsFileLockFree(hold)) return TakeResult::Taken;
  return TakeResult::Replaced;
}

std::string C_UFileCycle::NoPostNote() const {
  return GetEnablePostCnvtCmd() && postCmds_.CommandTotal() > 0 ? "No post-convert command is run for it.\n" : "";
}

// The post-convert mnemonics name a file only when this filing placed it: an earlier
// run's file of the same name (a met file this U-file did not make, say) is not its own.
void C_UFileCycle::NotePlaced(const std::vector<FileMove>& moves) {
  std::set<std::string> placed;
  for (const FileMove& m : moves) placed.insert(PlacedKey(m.to));
  PostCmdFileContext c = postCmds_.Context();
  for (const ContextFile& f : kContextFiles)
    c.*f.made = !(c.*f.name).empty() && placed.count(PlacedKey(JoinPath(c.*f.dir, c.*f.name))) ? 1 : 0;
  postCmds_.SetContext(c);
}

void C_UFileCycle::FileProcessedUFile() {
  state_ = kNextUFile;
  lastFiling_ = FilingOutcome::NotFiled;
  const std::string source = uFilePath_;
  const std::string name = BaseName(source);
  const int convert = convert_;
  // Every way that ends without filing says so for the post-convert commands too.
  const std::string note = NoPostNote();
  struct SayNoCommands {
    C_UFileCycle& c;
    const std::string& note;
    ~SayNoCommands() {
      if (c.lastFiling_ != FilingOutcome::Filed && !note.empty())
        c.host_.Log("    No post-convert command is run for " + c.uFilePath_ + ": it was not filed.\n");
    }
  } sayNoCommands{*this, note};

  std::string procDir, besDir, rnxDir;
  if (!TranslateDir(entry_.procUFileDir, "processed U-File", procDir) ||
      !TranslateDir(entry_.besDir, "BES output", besDir) ||
      (convert && !TranslateDir(entry_.rinexDir, "RINEX output", rnxDir))) {
    LeaveUnfiledOutputs();
    MarkFailed(source, "a directory of its entry cannot be used (see the alert above)");
    return;
  }
  const std::string target = JoinPath(procDir, name);
  if (SameFile(source, target)) {
    Alert(12, kLevelAlert, 15000,
          "MOVE ERROR:  The found U-File is the processed U-File itself (the processed "
          "directory is its search directory).\nThe file was left in place. User should correct "
          "the directory entry.\n" + note);
    host_.Log("    U-File: " + source + "\n");
    LeaveUnfiledOutputs();
    MarkFailed(source, "it is its own processed copy");
    return;
  }

  // The set: where each output goes, and last the U-file from the name of its own that it
  // takes in its search directory. The outputs are first gathered in a directory of the
  // filing's own, where no later conversion touches them while the filing waits. The set
  // is on record before the U-file leaves its name, so that whatever stops the filing (a
  // fault, a kill, the directories changed meanwhile) gives the U-file back by the record.
  const std::string hold = HoldPathOf(source);
  const std::string id = FilingId(source);
  const std::string recPath = FilingRecPath(id), duePath = PostDuePath(id), own = FilingFilesDir(id);
  std::vector<FileMove> all;
  std::vector<std::pair<std::string, std::string>> gather;
  std::vector<const char*> kindOf;  // the alert of each output's directory
  std::vector<std::string> shown;
  struct OutDir {
    std::string dir;
    const char* createError;
  };
  std::vector<OutDir> outDirs;
  auto list = [&](const char* sub, const std::string& outDir, const char* createError, const char* moveError) {
    const std::vector<std::string> made = ListRegularFiles(ScratchSub(sub));
    if (!made.empty()) outDirs.push_back({outDir, createError});
    for (const std::string& f : made) {
      const std::string kept = JoinPath(JoinPath(own, sub), BaseName(f));
      gather.push_back({f, kept});
      all.push_back({kept, JoinPath(outDir, BaseName(f))});
      kindOf.push_back(moveError);
      shown.push_back("    " + BaseName(f) + " -> " + outDir + "\n");
    }
  };
  list("BES", besDir, "Error creating BES output directory", "Error moving BES files to output directory");
  if (convert) list("RNX", rnxDir, "Error creating RINEX output directory", "Error moving RINEX files to output directory");
  all.push_back({hold, target});  // last: a filed U-file stands beside its whole set
  kindOf.push_back(nullptr);
  FilingRec rec{source, all, FilingRec::kStaged, {}};

  // The U-file stays where it was found; its outputs are made again when it is retried.
  auto notFiled = [&](const std::string& kind, const std::string& reason) {
    postCmds_.SetOutPath(DirName(source));
    EmptyDirectoryFiles(ScratchSub("BES"));
    EmptyDirectoryFiles(ScratchSub("RNX"));
    MachineFault(kind, reason);
  };
  std::string why;
  // What an earlier filing that may still go back keeps beside a name is its own: this set
  // takes the name once that filing has ended.
  if (const std::string wait = UndoableFilingSharing(all, recPath); !wait.empty()) {
    notFiled("wait for an earlier filing", wait + "; it is filed once that has ended");
    retry_[uFilePath_].cycles = 0;  // a wait, not a lasting fault: looked at every cycle
    return;
  }
  if (!WriteRecordFile(recPath, FormatFilingRec(rec), &why)) {
    const std::string kind = "record the filing";
    MachineAlert(kind, 12, kLevelAlert, 15000, "MOVE ERROR:  DRELK was unable to move a processed U-File .\n" + note);
    return notFiled(kind, "the record of its filing cannot be written: " + why);
  }
  recordedThisRun_.insert(recPath);

  // Until the set is filed, every way out puts the U-file back under its name and only
  // then lets the record go; a U-file that cannot go back keeps its record, and a later
  // cycle gives it back.
  struct PutBack {
    C_UFileCycle& c;
    const std::string& hold;
    const std::string& source;
    const std::string& recPath;
    bool armed = true;
    void Release() {
      armed = false;
      if (!CanLookAt(hold) || (plat::IsRegularFile(hold) && !c.RestoreHeld(hold, source))) return;
      if (RemoveRecordFile(recPath)) c.recordedThisRun_.erase(recPath);
    }
    ~PutBack() {
      if (armed) Release();
    }
  } putBack{*this, hold, source, recPath};

  auto discard = [&](const std::string& what) {
    EmptyDirectoryFiles(ScratchSub("BES"));
    EmptyDirectoryFiles(ScratchSub("RNX"));
    postCmds_.SetOutPath(DirName(source));
    watch_.erase(source);
    NoteSkip(source, what);
  };
  // The file under the name must still be the one converted, now and after the move.
  switch (TakeForFiling(source, hold, why)) {
    case TakeResult::Taken:
      heldThisRun_.insert(hold);
      break;
    case TakeResult::Replaced:
      heldThisRun_.insert(hold);
      putBack.Release();
      discard(plat::IsRegularFile(hold)
                  ? "was replaced before it was filed; nothing was filed and its outputs were discarded"
                  : "was replaced before it was filed; nothing was filed, its outputs were discarded and the new file "
                    "is taken as a new candidate");
      return;
    case TakeResult::Gone:
      discard("was removed before it was filed; its outputs were discarded");
      return;
    case TakeResult::Failed: {
      const std::string kind = "take " + DirName(source);
      MachineAlert(kind, 12, kLevelAlert, 15000, "MOVE ERROR:  DRELK was unable to move a processed U-File .\n" + note);
      return notFiled(kind, why);
    }
  }

  // Decide first whether the U-file can be filed; its outputs go where it goes.
  bool file = false;
  std::string machineKind;  // set when the system, not the entry or the U-file, stood in the way
  if (plat::PathExists(target) || plat::IsRegularFile(target)) {
    switch (CompareFileContents(hold, target)) {
      case kCmpSourceOpenFailed:
        machineKind = "read " + source;
        MachineAlert(machineKind, 12, kLevelAlert, 15000,
                     "MOVE ERROR:  During file move, DRELK was unable open searched for U-File.\n" + note);
        break;
      case kCmpExistingOpenFailed:
        machineKind = "read " + target;
        MachineAlert(machineKind, 12, kLevelAlert, 15000,
                     "MOVE ERROR:  During file move, DRELK was unable remove existing processed U-File.\n" + note);
        break;
      case kCmpIdentical:
        file = true;
        break;
      case kCmpSourceLonger:
        // The earlier one was a part of this (a download that ended early, since resumed).
        host_.Log("U-File " + target + " filed before is the start of " + source +
                  ": the earlier set is replaced by this one.\n");
        file = true;
        break;
      case kCmpSourceShorter:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, a previously processed U-File was found that is "
              "larger than a file that is trying to replace it.\nNew file was not moved. User "
              "should manually resolve this problem.\n" + note);
        break;
      default:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, a previously processed U-File was found that has "
              "the same name as a file that is trying to replace it.\nNew file was not moved. "
              "User should manually resolve this problem\n" + note);
        break;
    }
  } else if (!MakeDirectories(procDir)) {
    machineKind = "make " + procDir;
    MachineAlert(machineKind, 12, kLevelAlert, 15000,
                 "MOVE ERROR:  DRELK was unable to create the directory to hold the processed U-File .\n" + note);
  } else {
    file = true;
  }
  if (!file && !machineKind.empty())
    return notFiled(machineKind, "it cannot be filed as " + target + " (see the MOVE ERROR above)");
  if (!file) {
    host_.Log("    U-File: " + source + "\n    processed: " + target + "\n");
    putBack.Release();
    LeaveUnfiledOutputs();
    MarkFailed(source, "it cannot be filed as " + target + " (see the MOVE ERROR above)");
    return;
  }
  // Each output's directory is made before anything moves.
  for (const OutDir& o : outDirs) {
    if (MakeDirectories(o.dir)) continue;
    const std::string kind = "make " + o.dir;
    if (machineNoted_.count(kind) == 0) host_.Log("    directory: " + o.dir + "\n");
    MachineAlert(kind, 4, kLevelAlert, 30000, o.createError);
    return notFiled(kind, "its outputs could not be placed");
  }

  // From here on, a way out that does not file the set undoes it; what cannot be undone
  // yet waits on record, with the U-file at its hold name, for the next cycle.
  C_PostCmdJournal& journal = PostCmdJournal();
  journal.active.reset();
  journal.order.clear();
  bool placingOnRecord = false;
  auto undo = [&](std::string& err, const std::string& reason) {
    journal.active.reset();
    journal.SetPath({});
    if (placingOnRecord) {
      // The record says staged before anything goes back: a placing record whose U-file no
      // longer waits staged is one that was filed.
      rec.phase = FilingRec::kStaged;
      rec.reason = reason;
      if (!WriteRecordFile(recPath, FormatFilingRec(rec), &err)) return false;
      placingOnRecord = false;
    }
    if (!UndoFileSet(rec.moves, &err) || !RemoveRecordFile(duePath, &err)) return false;
    RemoveTree(own);
    return true;
  };
  // What cannot be undone yet keeps its record and its hold; from here on it is only undone.
  auto keepPending = [&](const std::string& err, const std::string& reason) {
    putBack.armed = false;
    pendingHolds_.insert(hold);
    rec.phase = FilingRec::kStaged;
    rec.reason = reason;
    WriteRecordFile(recPath, FormatFilingRec(rec));
    NotePending(recPath, PendingNote(source, "cannot be undone yet", err, recPath));
  };
  // refused: the name that refused its file, once some may have taken theirs.
  auto giveUp = [&](const std::string& kind, const char* moveError, const std::string& reason,
                    const std::string& refused = {}) {
    std::string err;
    if (!undo(err, reason)) {
      keepPending(err, reason);
    } else if (!refused.empty() && machineNoted_.count(kind) == 0) {
      host_.Log("    " + refused + "\n    The set of this U-File could not take its names: it was put back as it was, and "
                "the files under its names are those that stood there before.\n");
    }
    if (moveError)
      MachineAlert(kind, 4, kLevelAlert, 30000, moveError);
    else
      MachineAlert(kind, 12, kLevelAlert, 15000, "MOVE ERROR:  DRELK was unable to move a processed U-File .\n" + note);
    notFiled(kind, reason);
  };
  for (const char* sub : {"BES", "RNX"})
    if (!MakeDirectories(JoinPath(own, sub)))
      return giveUp("gather outputs", nullptr, "its outputs cannot be gathered in " + JoinPath(own, sub));
  for (const auto& [from, to] : gather)
    if (!RenameFile(from, to, &why)) return giveUp("gather outputs", nullptr, "its outputs cannot be gathered: " + why);
  // Every output, and then the U-file, waits beside its place under a temporary name, so
  // that a full disk or a directory that refuses one stops the filing before anything has
  // taken its place.
  std::size_t failedAt = 0;
  const bool staged = StageFileSet(rec.moves, &why, &failedAt);
  if (!staged && failedAt + 1 >= rec.moves.size())
    return giveUp("move " + target, nullptr, "it could not be moved to " + target + ": " + why + "; nothing of it was placed");
  if (!staged) {
    const std::string placeKind = "move outputs: " + why.substr(0, why.find(':'));
    if (machineNoted_.count(placeKind) == 0)
      host_.Log("    " + why + "\n    Nothing of this U-File was placed.\n");
    return giveUp(placeKind, kindOf[failedAt], "its outputs could not be placed: " + why);
  }
  // Written to meanwhile (through a descriptor held open): what would be filed is not what
  // was converted. Nothing is placed; it goes back and is converted again.
  const auto now = StampOf(hold);
  if (!now || !SameContentStamp(*now, *takenStamp_) || !plat::IsFileLockFree(hold)) {
    std::string err;
    if (!undo(err, "it changed while it was filed"))
      keepPending(err, "it changed while it was filed");
    EmptyDirectoryFiles(ScratchSub("BES"));
    EmptyDirectoryFiles(ScratchSub("RNX"));
    postCmds_.SetOutPath(DirName(source));
    watch_.erase(source);
    host_.Log("U-File " + source + " changed while it was filed; nothing of it was placed and it is converted again.\n");
    return;  // the guard puts it back under its name
  }
  postCmds_.SetRawOutPath(besDir);
  postCmds_.SetRinexOutPath(convert ? rnxDir : ScratchSub("RNX"));
  postCmds_.SetOutPath(procDir);
  NotePlaced(rec.moves);

  // The commands due are on record before the U-file is filed, so that a crash after the
  // filing cannot lose them.
  if (GetEnablePostCnvtCmd() && postCmds_.CommandTotal() > 0) {
    PostCmdDueRec due{hold, target, {}, {}, postCmds_.Context(), {}};
    for (const FileMove& m : rec.moves) due.placed[m.to] = FileIdentity(PartialCopyPath(m.to));
    journal.SetPath(duePath);
    if (!journal.Save(due, &why))
      return giveUp("record the filing", nullptr, "the record of its post-convert commands cannot be written: " + why);
    journal.active = due;
    dueThisRun_.insert(duePath);
  }
  // From here on every file waits under its temporary name beside its place: only renames
  // are left, and a later cycle finishes them when a crash or a fault stops them here.
  rec.phase = FilingRec::kPlacing;
  placingOnRecord = true;  // also when the write fails after its rename
  if (!WriteRecordFile(recPath, FormatFilingRec(rec), &why))
    return giveUp("record the filing", nullptr, "the record of its filing cannot be written: " + why);
  // Once the U-file has taken its name every output has taken its own before it: the set
  // stands, whatever a sync after that last rename says (the clean-up syncs again).
  if (!PlaceFileSet(rec.moves, &why, &failedAt) && !IsPlaced(rec.moves.back())) {
    // A name that refuses its file (a file that cannot be replaced, a directory, a
    // filesystem that turned read-only): the whole set goes back as it was.
    const std::string kind = "place " + DirName(rec.moves[failedAt].to) + ": " + why.substr(why.rfind(": ") + 2);
    return giveUp(kind, kindOf[failedAt], "its set could not take its names: " + why, why);
  }
  putBack.armed = false;
  // Said once the record says placed, and before anything else is done: a kill before the
  // line finds the record placing and says it, one after it finds it placed. A record
  // that cannot be written now is finished, never undone, by a later cycle.
  auto say = [&] {
    if (announced_.count(recPath)) return;
    announced_.insert(recPath);
    for (const std::string& l : shown) host_.Log(l);
    host_.Log("U-File filed: " + target + "\n");
  };
  rec.phase = FilingRec::kPlaced;
  WriteRecordFile(recPath, FormatFilingRec(rec), nullptr, say);
  say();
  lastFiling_ = FilingOutcome::Filed;
  machineNoted_.clear();
  machineFileNoted_.clear();
  retry_.erase(source);
  killed_.erase(source);
  if (FinishFileSet(rec.moves, &why)) {
    RemoveTree(own);
    if (RemoveRecordFile(recPath, &why)) {
      noted_.erase(recPath);
      announced_.erase(recPath);
      recordedThisRun_.erase(recPath);
    }
  }
  heldThisRun_.erase(hold);
  if (plat::PathExists(recPath)) {
    pendingHolds_.insert(hold);
    NotePending(recPath, "    " + why + "\n    What the filing of " + source + " replaced or left is removed at a later cycle.\n");
  }
  if (GetEnablePostCnvtCmd()) state_ = kPostCheck;
}

void C_UFileCycle::CheckPostConvert() {
  if (runner_.Running()) {
    state_ = kPostStart;
    return;
  }
  const bool enabled = GetEnablePostCnvtCmd() != 0;
  if (enabled && postCmds_.CommandTotal() > 0) {
    runner_.SetAbnormalEnd(false);
    if (conversion_.IsVisible()) conversion_.Hide();
    state_ = kPostStart;
  } else if (enabled) {
    host_.SetTaskAlert(6, kLevelWarning, 5000, false,
                       "The option to launch Post-Convert commands was selected\nyet there are no "
                       "commands configured to execute.\n");
    host_.Log("The option to launch Post-Convert Commands was selected\n                yet there "
              "are no such Commands configured to execute.\n");
    state_ = kPostWait;
  } else {
    state_ = kPostWait;
  }
}

void C_UFileCycle::StartPostConvert() {
  if (!GetEnablePostCnvtCmd()) {
    state_ = kPostWait;
    return;
  }
  if (runner_.AbnormalEnd()) {
    host_.Log("POST-CONVERT COMMAND ABNORMALLY TERMINATED\n");
    state_ = kPostWait;
    return;
  }
  if (runner_.Running()) return;
  if (postCmds_.CommandTotal() > 0) {
    runner_.SetFileSets(1, 1);
    runner_.Show();
    runner_.SetRunning(true);
    runner_.SetAbnormalEnd(false);
  }
  state_ = kPostWait;
}

void C_UFileCycle::WaitPostConvert() {
  if (runner_.Cancelled()) {
    recoveredRun_ = false;
    PostCmdJournal().RunEnded();
    Alert(11, kLevelWarning, 15000,
          "U-File Scan/Convert Process terminated by user action.\nYou will need to restart the "
          "process when you are ready.\n");
    host_.StopProcessing();
    return;
  }
  if (!runner_.Running()) {
    PostCmdJournal().RunEnded();  // every command due was started, or none could be
    state_ = kNextUFile;
    if (recoveredRun_) {
      recoveredRun_ = RecoverPostCommands();
      state_ = recoveredRun_ ? kPostCheck : kNextDirectory;
    }
  }
}

}  // namespace drelk
