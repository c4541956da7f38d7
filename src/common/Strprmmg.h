#pragma once
// Named, typed program variables read from and written to text lines of the form
// "<name><blanks or separator><value>". The caller registers one descriptor per
// variable and owns the variables; the manager owns the descriptors and no file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum StrParamType : int {
  StrParamQuotedString = 0,
  StrParamChar = 1,
  StrParamYesNo = 2,
  StrParamShort = 3,
  StrParamInt = 4,
  StrParamLong = 5,
  StrParamDouble = 6,
};

enum StrParamError : int {
  StrParamNoError = 0,
  StrParamNoSpace = 1,
  StrParamUnknownName = 2,
  StrParamFormatError = 3,
  StrParamRangeError = 4,
  StrParamEndOfList = 5,
  // A value that would not survive as one line (a quote or a control character in a
  // string, a number outside its limits): it is not written.
  StrParamUnwritableValue = 6,
};

// One descriptor. The fields after `address` that apply depend on the kind.
struct StrParamRec {
  StrParamType kind = StrParamQuotedString;
  char name[128] = {};
  void* address = nullptr;
  int maxLength = 0;                   // quoted string: characters without the NUL
  signed char minChar = 0, maxChar = 0;  // character
  int upperCase = 0;                   // character
  std::int16_t minShort = 0, maxShort = 0;
  std::int32_t minInt = 0, maxInt = 0;  // int and long (both 32-bit)
  double minDouble = 0, maxDouble = 0;
  char format[32] = {};
  void (*hook)(void* variable) = nullptr;  // when set: called after a parse, no range check
};

class C_StrParamMgmt {
 public:
  enum LayoutMode : int { SeparatorLayout = 0, FixedColumnLayout = 1 };

  // separatorOrColumn: the separator character (mode 0) or the column at which values
  // begin, counted from 0 (mode 1). A manager of N slots takes N - 1 descriptors.
  C_StrParamMgmt(int slots, int mode, signed char separatorOrColumn);
  ~C_StrParamMgmt();
  C_StrParamMgmt(const C_StrParamMgmt&) = delete;
  C_StrParamMgmt& operator=(const C_StrParamMgmt&) = delete;

  int TakeLastError();
  static const char* ErrorText(int code);

  // Registration: 1 on success, 0 with error 1 when full. variable holds maxLength + 1
  // characters for a string; Yes/No is an int (1 Yes, 0 No).
  int AddString(const char* name, char* variable, int maxLength, const char* format);
  int AddYesNo(const char* name, int* variable);
  int AddInt(const char* name, std::int32_t* variable, std::int32_t minimum,
             std::int32_t maximum, const char* format);
  int AddDouble(const char* name, double* variable, double minimum, double maximum,
                const char* format);

  // 1 parsed; 0 with error 2 (unknown name), 3 (malformed string) or 4 (number or
  // Yes/No missing or out of range).
  int ParseLine(std::string_view line);

  // Sequential output in registration order, one line without a line end. 1 and the
  // variable's address; 0 with error 5 (no descriptor left, null address) or error 6
  // (the value cannot be written; address of the variable).
  int FirstLine(std::string& out, void** address = nullptr);
  int NextLine(std::string& out, void** address = nullptr);

  int Capacity() const { return capacity_; }
  int Count() const { return count_; }

 protected:
  // Registers a filled descriptor (any kind); 1 or 0 with error 1.
  int AddRecord(const StrParamRec& rec);

  int ParseString(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseChar(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseYesNo(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseShort(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseInt(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseLong(StrParamRec& rec, std::string_view line, std::size_t valuePos);
  int ParseDouble(StrParamRec& rec, std::string_view line, std::size_t valuePos);

  // Each appends the value to out; false when the value cannot be written.
  bool FormatString(const StrParamRec& rec, std::string& out);
  bool FormatChar(const StrParamRec& rec, std::string& out);
  bool FormatYesNo(const StrParamRec& rec, std::string& out);
  bool FormatShort(const StrParamRec& rec, std::string& out);
  bool FormatInt(const StrParamRec& rec, std::string& out);
  bool FormatLong(const StrParamRec& rec, std::string& out);
  bool FormatDouble(const StrParamRec& rec, std::string& out);

 private:
  std::vector<std::unique_ptr<StrParamRec>> slots_;
  int capacity_ = 0;
  int count_ = 0;
  int lastError_ = 0;
  int mode_ = SeparatorLayout;
  signed char separatorOrColumn_ = 0;
  int outputIndex_ = -1;
};
