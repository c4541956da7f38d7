#include "link/Scrupld.h"

#include "link/Serport.h"

C_RcvrFileUpload::C_RcvrFileUpload(std::string fileName, C_SerialPort* port)
    : fileName_(std::move(fileName)), port_(port) {}

C_RcvrFileUpload::~C_RcvrFileUpload() {
  if (file_) std::fclose(file_);
}

UploadState C_RcvrFileUpload::Fail(int error, int position) {
  state_ = kUploadError;
  error_ = error;
  errorLine_ = lineCount_;
  errorPos_ = position;
  return state_;
}

int C_RcvrFileUpload::ReadLine() {
  line_.clear();
  int c = 0;
  bool any = false;
  // A CR LF file reads like an LF file: the CR before the LF is not part of the line.
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line_ += static_cast<char>(c);
    if (static_cast<int>(line_.size()) > kMaxLineChars + 1) return -1;
  }
  if (!any) return 0;
  if (c == '\n' && !line_.empty() && line_.back() == '\r') line_.pop_back();
  if (static_cast<int>(line_.size()) > kMaxLineChars) return -1;
  return 1;
}

UploadState C_RcvrFileUpload::SendNextLine(int& waitMs) {
  waitMs = 0;
  if (state_ == kUploadEnd || state_ == kUploadError) return state_;
  if (state_ == kUploadNotStarted) {
    file_ = std::fopen(fileName_.c_str(), "rb");
    if (!file_) return Fail(kUploadOpenError, 0);
    lineCount_ = 0;
  }
  const int got = ReadLine();
  if (got == 0) {
    std::fclose(file_);
    file_ = nullptr;
    state_ = kUploadEnd;
    error_ = kUploadOk;
    return state_;
  }
  ++lineCount_;
  if (got < 0) return Fail(kUploadLineTooLong, kMaxLineChars + 1);

  send_.clear();
  long pauses = 0;
  const std::size_t n = line_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = line_[i];
    if (c != '\\') {
      send_ += c;
      continue;
    }
    const int backslashPos = static_cast<int>(i) + 1;
    if (i + 1 >= n) return Fail(kUploadFormatError, backslashPos);
    const char e = line_[i + 1];
    if (e == '\\') {
      send_ += '\\';
      ++i;
    } else if (e == '0') {
      // The 0 and the two characters after it, as far as they are octal digits.
      int value = 0;
      std::size_t k = i + 1;
      bool octal = true;
      for (int d = 0; d < 3 && k < n; ++d, ++k) {
        const char o = line_[k];
        if (octal && o >= '0' && o <= '7')
          value = value * 8 + (o - '0');
        else
          octal = false;
      }
      send_ += static_cast<char>(value);
      i = k - 1;
    } else if (e == '+') {
      const std::size_t valueStart = i + 2;
      const int valuePos = static_cast<int>(valueStart) + 1;
      std::size_t k = valueStart;
      while (k < n && line_[k] >= '0' && line_[k] <= '9') ++k;
      const std::size_t digits = k - valueStart;
      if (digits > static_cast<std::size_t>(kMaxPauseDigits))
        return Fail(kUploadPauseTooLong, valuePos);
      if (k >= n || line_[k] != '+' || digits == 0) return Fail(kUploadFormatError, valuePos);
      const long ms = std::stol(line_.substr(valueStart, digits));
      if (ms < 1) return Fail(kUploadFormatError, valuePos);
      pauses += ms;
      i = k;
    } else {
      return Fail(kUploadFormatError, backslashPos);
    }
  }

  long wait = pauses;
  const bool link = port_ && port_->IsOpen();
  if (!send_.empty() && link) wait += static_cast<long>(port_->GetCharTime()) * static_cast<long>(send_.size());
  waitMs = static_cast<int>(wait);
  if (send_.empty()) {
    state_ = kUploadNothingToSend;
    return state_;
  }
  state_ = kUploadLineSent;
  if (link) {
    port_->Write(send_.data(), static_cast<int>(send_.size()));
    if (sink_) sink_(reinterpret_cast<const unsigned char*>(send_.data()), static_cast<int>(send_.size()));
  }
  return state_;
}

std::string C_RcvrFileUpload::GetErrorText() const {
  char text[128];
  switch (error_) {
    case kUploadOk:
      return "No Errors Detected";
    case kUploadOpenError:
      return "Error Opening upload file.";
    case kUploadFormatError:
      std::snprintf(text, sizeof text, "Format Error at character %d of line %d.", errorPos_, errorLine_);
      return text;
    case kUploadPauseTooLong:
      std::snprintf(text, sizeof text,
                    "Pause too long at character %d of line %d (at most %d digits).", errorPos_,
                    errorLine_, kMaxPauseDigits);
      return text;
    case kUploadLineTooLong:
      std::snprintf(text, sizeof text, "Line %d is longer than %d characters.", errorLine_, kMaxLineChars);
      return text;
    default:
      return "Unknown upload file error code.";
  }
}
