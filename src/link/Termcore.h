#pragma once
// The terminal window without the window: CR/LF translation, the two panes' line model,
// the received-data display and capture, the sent-data display, and the command line
// built by Send. The form (link/ui/Term_win) draws the panes and owns the timers.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

// Translation modes of XLAT_OUT_CR, XLAT_OUT_LF, XLAT_IN_CR, XLAT_IN_LF.
enum XlatMode { kXlatMask = 0, kXlatCrLf = 1, kXlatCr = 2, kXlatLf = 3 };

// The zero, one or two bytes a CR or LF becomes under mode (any other byte passes as it
// is, whatever the mode). Returns the count written to out.
int TranslateLineEnd(unsigned char b, int mode, unsigned char out[2]);

// One pane: at most `capacity` lines on screen, the current line and column (from 1).
class C_TermPane {
 public:
  static constexpr int kLineBufferSize = 1024;

  C_TermPane() { Clear(); }
  void SetCapacity(int lines);
  int Capacity() const { return capacity_; }
  // Printable text wraps once the line is longer than this many characters (0: never).
  void SetWrapChars(int chars) { wrapChars_ = chars; }
  void Clear();

  // Step 1 of every byte: at the end of the line buffer a new line starts at column 1.
  void ColumnWrap();
  // A new line at the current column (LF keeps the column).
  void NewLine();
  void CarriageReturn() { column_ = 1; }
  // A character at the current column; wraps when the line became too wide.
  void Put(char c);

  const std::deque<std::string>& Lines() const { return lines_; }
  int LineIndex() const { return index_; }
  int Column() const { return column_; }
  // True once something changed since the last TakeChanged.
  bool TakeChanged() {
    bool c = changed_;
    changed_ = false;
    return c;
  }
  // The pane's text, one line per entry ("\n" between lines; an empty line shows a blank).
  std::string Text() const;

 private:
  std::deque<std::string> lines_;
  int capacity_ = 1;
  int index_ = 0;
  int column_ = 1;
  int wrapChars_ = 0;
  bool changed_ = true;
};

class C_TerminalCore {
 public:
  // Longest command text Send takes: the 256-byte buffer less the checksum and CR LF.
  static constexpr std::size_t kMaxCommandChars = 250;

  C_TerminalCore() = default;
  ~C_TerminalCore() { CloseCapture(); }
  C_TerminalCore(const C_TerminalCore&) = delete;
  C_TerminalCore& operator=(const C_TerminalCore&) = delete;

  void SetModes(int outCr, int outLf, int inCr, int inLf) {
    outCr_ = outCr, outLf_ = outLf, inCr_ = inCr, inLf_ = inLf;
  }
  void SetShowAsciiOnly(bool on) { asciiOnly_ = on; }
  bool ShowAsciiOnly() const { return asciiOnly_; }

  // Capture: the file opened "w+b" (emptied). False with the reason when it cannot be.
  bool OpenCapture(const std::string& path, std::string* error = nullptr);
  void CloseCapture();
  bool Capturing() const { return capture_ != nullptr; }
  // Pushes what was captured so far to the file.
  void FlushCapture();
  // False once a capture write failed (the disk is full); the file stays open.
  bool CaptureOk() const { return captureOk_; }

  // One received byte through the received direction's translation, to the capture file
  // and, with display, to the received pane.
  void PutReceivedByte(unsigned char b, bool display);
  // One typed or sent byte: translated; the resulting bytes are appended to wire (what
  // goes to the port) and shown in the sent pane.
  void PutSentByte(unsigned char b, std::string& wire);
  // Bytes another part already sent (the script upload), shown as PutSentByte shows them.
  void ShowSentBytes(const unsigned char* bytes, int count);

  C_TermPane& InPane() { return in_; }
  C_TermPane& OutPane() { return out_; }

  // "*HH": the XOR of every byte after the first.
  static std::string ChecksumSuffix(std::string_view text);
  // The bytes Send transmits before translation: the text (upper-cased with upcase), its
  // checksum suffix with checksum, then CR LF. False for a text over 250 characters.
  static bool BuildCommand(std::string_view text, bool upcase, bool checksum, std::string& line);

 private:
  void ReceivedChar(unsigned char c, bool display);
  void ShowSent(unsigned char c);
  void Capture(unsigned char c);

  C_TermPane in_, out_;
  int outCr_ = 1, outLf_ = 0, inCr_ = 1, inLf_ = 0;
  bool asciiOnly_ = true;
  std::FILE* capture_ = nullptr;
  bool captureOk_ = true;
};
