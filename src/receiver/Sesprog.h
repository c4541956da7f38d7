#pragma once
// The receiver's recording plan without the window: the session table and its rules (span,
// overlap on a circular day, order, sort, presets, field checks), the SSN fetch through the
// request manager, and the send (SES,DEL twice, one SES,SET per session with its ACK counted,
// SES,PAR) followed by a read-back that is compared with what was sent.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

inline constexpr int kMaxSessions = 100;
inline constexpr int kDaySeconds = 86400;

struct SessionTableRec {
  int refDay = 0;
  int offset = 0;  // seconds
  char mode = 'N';  // 'N' disabled, 'Y' enabled, 'S' sleep mode
  std::array<int, kMaxSessions> inUse{}, marked{}, start{}, end{}, span{};
  std::array<double, kMaxSessions> interval{};
  std::array<int, kMaxSessions> elevMask{}, minSats{}, dataMode{};
  std::array<char, kMaxSessions> smoothing{};
};

// What the receiver holds: every field but the 'A' (active now) marks, which move on their own.
bool SamePlan(const SessionTableRec& a, const SessionTableRec& b);

// "A" .. "X", then "AA" .. "XA", "AB" .. "XB", "AC" .. "XC", "AD" .. "DD".
const std::array<std::string, kMaxSessions>& SessionNames();

int SpanOf(int start, int end, bool inUse);
int EndOf(int start, int span);
// First overlapping pair (i, j), comparing on a circular day; nullopt when none.
std::optional<std::pair<int, int>> FindOverlap(const SessionTableRec& t);
bool NeedsSorting(const SessionTableRec& t);
void SortSessions(SessionTableRec& t);
void ClearSession(SessionTableRec& t, int i);
void ClearAllSessions(SessionTableRec& t);
// Sessions of spanSeconds each from midnight, all taking session 0's recording values.
void AutoConfigure(SessionTableRec& t, int spanSeconds);
// Copies the sessions of an SSN reply into the table (end + 1 s for a session in use).
void UnpackSsnReply(const SsnReplyRec& r, SessionTableRec& t);
// Epoch interval as typed: nullopt when refused, else rounded to what the receiver records.
std::optional<double> ParseEpochInterval(const std::string& text);
// A leading integer as "%ld" reads it; nullopt without digits or outside lo .. hi.
std::optional<long> ParseLongIn(const std::string& text, long lo, long hi);
bool DataModeAllowed(int mode, bool mode7Allowed);

class C_SessionProgram {
 public:
  static inline const char* kFetchText =
      "Attempting to obtain current receiver session data.\r\n";
  static inline const char* kSendText = "Sending session data to the receiver...\r\n";
  static inline const char* kVerifyText = "Attempting to verify current receiver settings.\r\n";
  static inline const char* kFailedText = "Failed to obtain the session data from the receiver.";
  static inline const char* kFailedCaption = "ERROR: Time-out or Erroneous Receiver Data.";
  static inline const char* kEntryCaption = "ERROR: Data Entry";
  static constexpr int kTickMs = 100;

  C_SessionProgram();
  ~C_SessionProgram();
  C_SessionProgram(const C_SessionProgram&) = delete;
  C_SessionProgram& operator=(const C_SessionProgram&) = delete;

  void SetView(SettingsView* view) { view_ = view ? view : &nullView_; }
  void SetMode7Allowed(bool on) { mode7_ = on; }

  // Shown: polling stops and the fetch starts.
  void Start();
  void StartFetch();
  // Every 100 ms while fetching.
  void Tick();
  void HandleSsnReply(RcvrMsgId msgId, int ok);
  bool Fetching() const { return fetching_; }
  bool LoadFailed() const { return loadFailed_; }

  // Checks every session; the message and the session of the first failure, or nullopt.
  struct CheckFailure {
    std::string text;
    int session;  // -1 for the reference day
    int field;    // 0 ref day, 1 interval, 2 elevation, 3 satellites, 4 data mode
  };
  std::optional<CheckFailure> CheckAll();
  // Send pressed: false (with the error box) when a check fails or there is no link.
  bool Send();
  int Acks() const { return acks_; }
  int Naks() const { return naks_; }

  // Overlap / order flags after a change (the window shows the labels from them).
  void CheckLayout();
  bool Overlap() const { return overlap_; }
  bool SortNeeded() const { return sortNeeded_; }
  void Sort();

  // Close: false while the fetch holds the controls after Cancel (unless the main window closes).
  bool RequestClose(bool mainClosing, bool cancelPressed);
  // Its check alone: the window may end now (false with a beep).
  bool MayClose(bool mainClosing, bool cancelPressed);
  // Its giving back alone (requests, status polling, the menus), for a window that has ended
  // whichever way; once per showing.
  void Release();

  int SessionCount() const { return sessionCount_; }
  bool NumberMode() const { return numberMode_; }
  bool FieldsEnabled() const { return fieldsEnabled_; }
  bool SendEnabled() const { return sendEnabled_; }
  bool SortEnabled() const { return sortEnabled_; }
  bool Mode7Allowed() const { return mode7_; }
  int FetchStatus(int i) const { return status_[static_cast<std::size_t>(i)]; }
  std::string SessionName(int i) const;

  SessionTableRec work;  // what the grid edits
  SessionTableRec sent;  // taken at Send for the comparison
  SessionTableRec xmit;  // what the sentences are built from
  int topIndex = 0;

 private:
  void EndFetch();
  void SetFieldsEnabled(bool on);
  void SendPlan();

  SettingsView nullView_;
  SettingsView* view_ = &nullView_;
  std::array<int, kMaxSessions> status_{};
  int sessionCount_ = 96;
  bool numberMode_ = false;
  int fetchIndex_ = -1;
  int blockStart_ = -1;
  bool settled_ = false;
  int settleTicks_ = 0;
  bool fetching_ = false;
  bool tickGuard_ = false;
  bool mode7_ = false;
  bool fieldsEnabled_ = true;
  bool sendEnabled_ = true;
  bool sortEnabled_ = false;
  bool verify_ = false;
  bool overlap_ = false;
  bool sortNeeded_ = false;
  bool loadFailed_ = false;
  bool shown_ = false;
  int acks_ = 0, naks_ = 0;
};
