#include "link/Termcore.h"

#include <cctype>
#include <cerrno>
#include <cstring>

int TranslateLineEnd(unsigned char b, int mode, unsigned char out[2]) {
  if (b != '\r' && b != '\n') {
    out[0] = b;
    return 1;
  }
  switch (mode) {
    case kXlatCrLf:
      out[0] = '\r';
      out[1] = '\n';
      return 2;
    case kXlatCr:
      out[0] = '\r';
      return 1;
    case kXlatLf:
      out[0] = '\n';
      return 1;
    default:
      return 0;  // Mask, and any unknown mode, drops it
  }
}

// ---- Pane ----

void C_TermPane::SetCapacity(int lines) {
  capacity_ = lines < 1 ? 1 : lines;
  while (static_cast<int>(lines_.size()) > capacity_) lines_.pop_front();
  if (index_ >= capacity_) index_ = capacity_ - 1;
  if (index_ >= static_cast<int>(lines_.size())) index_ = static_cast<int>(lines_.size()) - 1;
  changed_ = true;
}

void C_TermPane::Clear() {
  lines_.assign(1, std::string());
  index_ = 0;
  column_ = 1;
  changed_ = true;
}

void C_TermPane::ColumnWrap() {
  if (column_ + 1 >= kLineBufferSize) {
    column_ = 1;
    NewLine();
  }
}

void C_TermPane::NewLine() {
  if (index_ + 1 < capacity_) {
    ++index_;
    lines_.emplace_back();
  } else {
    lines_.pop_front();
    lines_.emplace_back();
    index_ = static_cast<int>(lines_.size()) - 1;
  }
  // The next character stands at the current column.
  lines_.back().assign(static_cast<std::size_t>(column_ - 1), ' ');
  changed_ = true;
}

void C_TermPane::Put(char c) {
  std::string& line = lines_.back();
  const std::size_t pos = static_cast<std::size_t>(column_ - 1);
  if (line.size() <= pos) line.resize(pos + 1, ' ');
  line[pos] = c;
  ++column_;
  changed_ = true;
  if (wrapChars_ > 0 && static_cast<int>(line.size()) > wrapChars_) {
    column_ = 1;
    NewLine();
  }
}

std::string C_TermPane::Text() const {
  std::string t;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) t += '\n';
    t += lines_[i].empty() ? std::string(" ") : lines_[i];
  }
  return t;
}

// ---- Terminal ----

bool C_TerminalCore::OpenCapture(const std::string& path, std::string* error) {
  CloseCapture();
  capture_ = std::fopen(path.c_str(), "w+b");
  if (!capture_) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  captureOk_ = true;
  return true;
}

void C_TerminalCore::CloseCapture() {
  if (!capture_) return;
  if (std::fclose(capture_) != 0) captureOk_ = false;
  capture_ = nullptr;
}

void C_TerminalCore::FlushCapture() {
  if (capture_ && std::fflush(capture_) != 0) captureOk_ = false;
}

void C_TerminalCore::Capture(unsigned char c) {
  if (capture_ && std::fputc(c, capture_) == EOF) captureOk_ = false;
}

void C_TerminalCore::PutReceivedByte(unsigned char b, bool display) {
  unsigned char t[2];
  const int n = TranslateLineEnd(b, b == '\r' ? inCr_ : inLf_, t);
  for (int i = 0; i < n; ++i) ReceivedChar(t[i], display);
}

void C_TerminalCore::ReceivedChar(unsigned char c, bool display) {
  in_.ColumnWrap();
  if (c == '\n') {
    Capture(c);
    if (display) in_.NewLine();
  } else if (c == '\r') {
    Capture(c);
    in_.CarriageReturn();
  } else if (c >= 0x20 && c <= 0x7E) {
    Capture(c);
    if (display) in_.Put(static_cast<char>(c));
  } else if (asciiOnly_) {
    Capture(c);
    if (display) in_.Put('.');
  } else {
    // The hex text stands for the byte in the capture file too.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%2.2X", c);
    for (const char* p = hex; *p; ++p) ReceivedChar(static_cast<unsigned char>(*p), display);
  }
}

void C_TerminalCore::PutSentByte(unsigned char b, std::string& wire) {
  unsigned char t[2];
  const int n = TranslateLineEnd(b, b == '\r' ? outCr_ : outLf_, t);
  for (int i = 0; i < n; ++i) {
    out_.ColumnWrap();
    wire += static_cast<char>(t[i]);
    ShowSent(t[i]);
  }
}

void C_TerminalCore::ShowSentBytes(const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    out_.ColumnWrap();
    ShowSent(bytes[i]);
  }
}

void C_TerminalCore::ShowSent(unsigned char c) {
  if (c == '\n') {
    out_.NewLine();
  } else if (c == '\r') {
    out_.CarriageReturn();
  } else if ((c >= 0x20 && c <= 0x7E) || asciiOnly_) {
    out_.Put(static_cast<char>(c));
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%2.2X", c);
    for (const char* p = hex; *p; ++p) out_.Put(*p);
  }
}

std::string C_TerminalCore::ChecksumSuffix(std::string_view text) {
  unsigned char x = 0;
  for (std::size_t i = 1; i < text.size(); ++i) x ^= static_cast<unsigned char>(text[i]);
  char s[4];
  std::snprintf(s, sizeof s, "*%02X", x);
  return s;
}

bool C_TerminalCore::BuildCommand(std::string_view text, bool upcase, bool checksum,
                                  std::string& line) {
  if (text.size() > kMaxCommandChars) return false;
  line.assign(text);
  if (upcase)
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (checksum) line += ChecksumSuffix(line);
  line += "\r\n";
  return true;
}
