#include "link/Pnum_mgr.h"

#include <cstdio>
#include <sstream>

#include "common/Utility.h"
#include "link/Commport.h"
#include "platform/Files.h"

bool C_PhoneNumMgr::MoveEntry(int a, int b) {
  if (a < 1 || a > GetCount() || b < 1 || b > GetCount()) return false;
  PhoneEntryRec moved = list_[static_cast<std::size_t>(a - 1)];
  list_.erase(list_.begin() + (a - 1));
  list_.insert(list_.begin() + (b - 1), moved);
  Renumber();
  return true;
}

bool C_PhoneNumMgr::ReadEntry(std::istream& in, PhoneEntryRec& e, int& line, int& error) {
  InitEntry(e);
  error = -1;
  std::string l[3];
  for (int k = 0; k < 3; ++k) {
    ++line;
    if (!std::getline(in, l[k])) {
      if (k == 0) error = -3;
      return false;
    }
    if (!eolKnown_) {
      lineEnd_ = !l[k].empty() && l[k].back() == '\r' ? "\r\n" : "\n";
      eolKnown_ = true;
    }
    if (!l[k].empty() && l[k].back() == '\r') l[k].pop_back();
    // Lengths count the line end, as the file was read in text mode; 255 read at once.
    if (l[k].size() + 1 < 6 || l[k].size() > 255) return false;
    auto text = [&]() {
      std::string v = l[k].size() > 5 ? l[k].substr(5, kPhoneTextChars) : std::string();
      TrimBlanks(v);
      return v;
    };
    if (k == 0) {
      int number = 0;
      if (std::sscanf(l[0].c_str(), "%d", &number) != 1 || number != lastNumber_ + 1) return false;
      e.name = text();
      lastNumber_ = number;
    } else if (k == 1) {
      e.dialString = text();
    } else {
      long baud = 0;
      int parity = 0, bits = 0, stop = 0;
      char s1, s2, s3;
      if (std::sscanf(l[2].c_str() + 5, "%ld%c%d%c%d%c%d", &baud, &s1, &parity, &s2, &bits, &s3, &stop) != 7)
        return false;
      if (!IsValidBaudRate(baud) || parity < 0 || parity > 3 || (bits != 7 && bits != 8) || stop < 0 || stop > 2)
        return false;
      e.baud = static_cast<std::int32_t>(baud);
      e.parity = parity;
      e.dataBits = bits;
      e.stopCode = stop;
    }
  }
  e.number = lastNumber_;
  error = 0;
  return true;
}

bool C_PhoneNumMgr::ReadFile(std::istream& in, int& line, int& error) {
  line = 0;
  ResetNumbering();
  Clear();
  eolKnown_ = false;
  for (;;) {
    PhoneEntryRec e;
    if (!ReadEntry(in, e, line, error)) {
      if (error == -3) {
        line = 0;
        error = 0;
        return true;
      }
      return false;
    }
    e.number = -1;
    int err = 0;
    if (!StoreEntry(e, err)) {
      error = -2;
      return false;
    }
  }
}

bool C_PhoneNumMgr::WriteFile(std::ostream& out) const {
  char buf[200];
  for (const PhoneEntryRec& e : list_) {
    std::snprintf(buf, sizeof buf, "%4.4d %s", static_cast<int>(e.number), e.name.c_str());
    out << buf << lineEnd_ << "     " << e.dialString << lineEnd_;
    std::snprintf(buf, sizeof buf, "     %ld,%d,%d,%d", static_cast<long>(e.baud), static_cast<int>(e.parity),
                  static_cast<int>(e.dataBits), static_cast<int>(e.stopCode));
    out << buf << lineEnd_;
  }
  return static_cast<bool>(out);
}

bool C_PhoneNumMgr::WriteFile(const std::filesystem::path& path, std::string* error) const {
  std::ostringstream out;
  if (!WriteFile(out)) return false;
  return plat::AtomicReplaceFile(path, out.str(), error);
}
