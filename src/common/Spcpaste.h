#pragma once
// Special paste: finds a position in whatever text the operator put on the clipboard
// (decimal degrees, degrees/minutes/seconds, east or west longitude, ECEF X/Y/Z, with
// keywords before or after the numbers) and returns it as ECEF; and writes a position as
// a fixed two-line text that it recognises again.
//
// The clipboard is reached through SpcClipboard, so that the recogniser runs on plain
// strings in tests and in programs without a display; the Qt side lives with the forms.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain-text (ANSI, one byte a character) clipboard access.
class SpcClipboard {
 public:
  virtual ~SpcClipboard() = default;
  // nullopt when the clipboard holds no text or cannot be read.
  virtual std::optional<std::string> ReadText() = 0;
  // false when the clipboard cannot be written.
  virtual bool WriteText(const std::string& text) = 0;
};

// A clipboard of one string, for tests and headless use.
class MemoryClipboard final : public SpcClipboard {
 public:
  std::optional<std::string> ReadText() override { return text_; }
  bool WriteText(const std::string& text) override {
    if (failWrites_) return false;
    text_ = text;
    return true;
  }
  void Set(std::optional<std::string> t) { text_ = std::move(t); }
  const std::optional<std::string>& Get() const { return text_; }
  void FailWrites(bool f) { failWrites_ = f; }

 private:
  std::optional<std::string> text_;
  bool failWrites_ = false;
};

class cSpecialPaste {
 public:
  // Kinds of value, in table order; each has one tag bit (KindBit).
  enum PositionKind {
    kN, kE, kW, kH, kND, kNM, kNS, kED, kEM, kES, kWD, kWM, kWS, kX, kY, kZ, kKindCount
  };
  static constexpr std::uint32_t kAllTags = 0x7777F;
  static constexpr int kMaxNumbers = 255;
  static constexpr int kMaxTextLength = 255;
  static constexpr int kFree = -1000;

  static std::uint32_t KindBit(int kind);

  struct strNumAsStrAndPos {
    std::string text;       // as it stood in the clipboard text
    int position = -1;      // 1-based position of its first character (the minus included)
    std::uint32_t tag = 0;  // set of kind bits
  };

  // The clipboard must outlive the object. Parses the clipboard once.
  explicit cSpecialPaste(SpcClipboard& clipboard);
  ~cSpecialPaste();
  cSpecialPaste(const cSpecialPaste&) = delete;
  cSpecialPaste& operator=(const cSpecialPaste&) = delete;

  // true when the clipboard holds 1 to 255 characters of text with at least one number.
  bool ParseClipboard();
  // Parses the clipboard again; true with X, Y, Z when a complete position was found.
  bool GetECEFPosition(double& x, double& y, double& z);
  // Writes the two-line position text; p, q, r are ECEF when their length is at least
  // 6300 km, else latitude, east longitude and height.
  bool CopyFullPosition(double p, double q, double r);

  // The copy text for a position, without touching the clipboard.
  static std::string FullPositionText(double p, double q, double r);

  // State of the last parse, for the windows and tests.
  int Status() const { return status_; }
  int Claim(int kind) const { return claim_[kind]; }
  double Value(int kind) const { return value_[kind]; }
  int KeywordPosition(int kind) const { return keywordPos_[kind]; }
  const std::string& Text() const { return text_; }
  std::vector<strNumAsStrAndPos> Numbers() const;

 private:
  void Reset();
  bool ReadClipboardText();
  void BlankBracketedText();
  int ExtractNumbers();
  void LocateKeywords();
  void DropCovDotNumbers();
  void AssignNumbers();
  static int NumberTextKind(const std::string& text);
  void KeepTagNearKeyword(int kind);
  void TagNumbersByKeyword();
  void ResolveTags();
  bool PutClipboardText(const std::string& text);

  bool Holds(int kind) const { return claim_[kind] == static_cast<int>(KindBit(kind)); }
  bool KeywordBetween(int skipKind, int firstNumber, int lastNumber) const;

  SpcClipboard& clipboard_;
  std::string text_;
  std::vector<strNumAsStrAndPos> numbers_;  // in text order; at most kMaxNumbers
  std::vector<double> numberValues_;        // parallel to numbers_
  int keywordPos_[kKindCount];
  bool southLabel_ = false;                 // the latitude keyword was " S "
  bool southDms_ = false;                   // ... and it labels degrees/minutes/seconds
  bool negativeDegrees_[3] = {false, false, false};  // ND, ED, WD texts began with "-"
  std::vector<int> covPos_, dotPos_;
  double value_[kKindCount];
  int claim_[kKindCount];
  int status_ = -1;
};
