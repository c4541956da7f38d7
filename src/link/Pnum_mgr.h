#pragma once
// The phone list: the remote receivers reached through a modem, with the line parameters
// of the PC-to-modem link; the .PNM file (also the import and export format).
#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "link/Numlist.h"

struct PhoneEntryRec {
  std::int32_t number = -1;
  std::string name;
  std::string dialString;
  std::int32_t baud = 38400;
  std::int32_t parity = 0;
  std::int32_t dataBits = 8;
  std::int32_t stopCode = 0;
  bool operator==(const PhoneEntryRec&) const = default;
};

inline constexpr std::size_t kPhoneTextChars = 70;

class C_PhoneNumMgr : public C_NumberedList<PhoneEntryRec, 50> {
 public:
  static void InitEntry(PhoneEntryRec& e) { e = PhoneEntryRec{}; }
  int GetNumEntries() const { return GetCount(); }
  void ResetNumbering() { lastNumber_ = 0; }
  // Moves entry a (1-based) to place b; the entries between shift by one; renumbered.
  bool MoveEntry(int a, int b);

  // One entry of the file format: true when a whole entry was read; else error -3 (no
  // more entries) or -1 (format error at line).
  bool ReadEntry(std::istream& in, PhoneEntryRec& e, int& line, int& error);
  bool ReadFile(std::istream& in, int& line, int& error);
  bool WriteFile(std::ostream& out) const;
  bool WriteFile(const std::filesystem::path& path, std::string* error = nullptr) const;
  const std::string& LineEnd() const { return lineEnd_; }
  void SetLineEnd(std::string eol) { lineEnd_ = std::move(eol); }

 private:
  int lastNumber_ = 0;
  std::string lineEnd_ = "\n";
  bool eolKnown_ = false;
};
