#pragma once
// Script upload: a text file of lines sent to the receiver one line per call, with escapes
// for pauses (\+n+), octal bytes (\0dd) and the backslash itself (\\). The terminal
// window's upload timer calls SendNextLine and waits the time it hands back.
#include <cstdio>
#include <functional>
#include <string>

class C_SerialPort;

enum UploadState {
  kUploadNotStarted = 0,
  kUploadLineSent = 1,
  kUploadNothingToSend = 2,
  kUploadEnd = 3,
  kUploadError = 4,
};

// Error codes of GetErrorText.
enum UploadError {
  kUploadOk = 0,
  kUploadOpenError = 1,
  kUploadFormatError = 2,
  kUploadPauseTooLong = 3,
  kUploadLineTooLong = 4,
};

class C_RcvrFileUpload {
 public:
  // Characters of one script line, without its line end.
  static constexpr int kMaxLineChars = 2046;
  // Digits of a pause between its plus signs (up to 9,999,999 ms).
  static constexpr int kMaxPauseDigits = 7;

  C_RcvrFileUpload(std::string fileName, C_SerialPort* port);
  ~C_RcvrFileUpload();
  C_RcvrFileUpload(const C_RcvrFileUpload&) = delete;
  C_RcvrFileUpload& operator=(const C_RcvrFileUpload&) = delete;

  // Where the bytes of a sent line are shown (the terminal's output pane).
  void SetSentBytesSink(std::function<void(const unsigned char*, int)> sink) {
    sink_ = std::move(sink);
  }
  UploadState SendNextLine(int& waitMs);
  std::string GetErrorText() const;
  int Error() const { return error_; }
  int ErrorLine() const { return errorLine_; }
  int ErrorPosition() const { return errorPos_; }
  UploadState State() const { return state_; }
  const std::string& FileName() const { return fileName_; }

 private:
  UploadState Fail(int error, int position);
  // 1: a line read; 0: end of file; -1: the line is too long.
  int ReadLine();

  std::string fileName_;
  C_SerialPort* port_;
  std::FILE* file_ = nullptr;
  UploadState state_ = kUploadNotStarted;
  int error_ = kUploadOk;
  int errorLine_ = 0;
  int errorPos_ = 0;
  int lineCount_ = 0;
  std::string line_;
  std::string send_;
  std::function<void(const unsigned char*, int)> sink_;
};
