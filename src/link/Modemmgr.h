#pragma once
// The modem list: the modem types through which a receiver is reached by telephone, their
// command strings, responses and call timings; the .MDM file; the current modem with its
// response matchers; initialisation and hang-up on the program-wide link.
#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "link/Numlist.h"

class C_SerialPort;
class C_RcvrMsgSender;

struct ModemEntryRec {
  std::int32_t number = -1;
  std::string name;
  std::string initStr1, initStr2, dialPrefix, dialSuffix, hangupCmd;
  std::int32_t maxConnectWait = 60;  // seconds
  std::int32_t maxRedials = 5;       // call attempts
  std::int32_t redialPause = 5;      // seconds
  std::int32_t turnTimeMs = 500;
  std::int32_t hangupByDtr = 1;
  char delayChar = '@';
  std::int32_t delayMs = 550;
  std::int32_t idleMinutes = 30;
  std::string cmdCompleteResp, cmdErrorResp;
  std::array<std::string, 4> failResp;
  std::int32_t forceLinkSpeed = 0;
  std::int32_t forceRcvrSpeed = 0;
  std::string normalConnectResp;
  std::array<std::int32_t, 7> speed{};
  std::array<std::string, 7> speedResp;
  bool operator==(const ModemEntryRec&) const = default;
};

// Kinds MatchResponse reports.
enum ModemRespKind {
  kRespNone = 0,
  kRespOk = 1,
  kRespError = 2,
  kRespFail1 = 3,  // .. kRespFail1 + 3
  kRespConnect = 7,
  kRespSpeed1 = 8,  // .. kRespSpeed1 + 6
};

struct ModemRespMatchRec {
  std::string text;  // expanded, at most 51 bytes
  int kind = 0;
  int position = -1;
};

// Field sizes.
inline constexpr std::size_t kModemNameChars = 50;
inline constexpr std::size_t kModemStringChars = 70;
inline constexpr std::size_t kModemRespChars = 50;

class C_ModemListMgr : public C_NumberedList<ModemEntryRec, 10> {
 public:
  static constexpr int kLinesPerEntry = 23;

  C_ModemListMgr() = default;

  static void FillDefaultEntry(ModemEntryRec& e);
  bool FindByName(const std::string& name, ModemEntryRec& e) const;
  // Sorted by name in ascending byte order; each entry keeps its list position number.
  void SortByName();

  // The modem file. A read stops at the first bad line: false with line at that line and
  // error -1 (format) or -2 (no memory); the entries read before stay.
  bool ReadFile(std::istream& in, int& line, int& error);
  bool WriteFile(std::ostream& out) const;
  // Written beside the old file, synced and renamed over it; the old file stays on failure.
  bool WriteFile(const std::filesystem::path& path, std::string* error = nullptr) const;
  // The line end of the file last read ("\r\n" or "\n"); the writer uses it.
  const std::string& LineEnd() const { return lineEnd_; }
  void SetLineEnd(std::string eol) { lineEnd_ = std::move(eol); }

  // The link the operations below work on (null: none; they then do nothing).
  void SetLink(C_SerialPort* port, C_RcvrMsgSender* sender) {
    port_ = port;
    sender_ = sender;
  }
  void SelectModem(const ModemEntryRec& e);
  const ModemEntryRec& CurrentModem() const { return current_; }
  const std::vector<ModemRespMatchRec>& Matchers() const { return matchers_; }
  void ResetMatchers();
  static int ExpandControlEscapes(const char* source, char* destination, int size);
  int MatchResponse();
  bool InitModem();
  void SendHangUpString();
  void HangUp();

 private:
  ModemEntryRec current_;
  std::vector<ModemRespMatchRec> matchers_;
  std::string lineEnd_ = "\n";
  C_SerialPort* port_ = nullptr;
  C_RcvrMsgSender* sender_ = nullptr;
};

// The text of a modem string edit that would break the modem file or the modem sentence:
// '$', '*' or a control character. Empty when the text is fine.
bool ModemStringCharsOk(const std::string& text);
