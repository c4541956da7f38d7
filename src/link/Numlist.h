#pragma once
// A list whose entries carry their 1-based place as their number: the phone list and the
// modem list both store, fetch and delete by that number, and renumber after a delete.
#include <cstdint>
#include <new>
#include <vector>

template <class Rec, std::size_t Growth>
class C_NumberedList {
 public:
  void Clear() { list_.clear(); }
  int GetCount() const { return static_cast<int>(list_.size()); }
  bool GetEntry(int n, Rec& e) const {
    if (n < 1 || n > GetCount()) return false;
    e = list_[static_cast<std::size_t>(n - 1)];
    return true;
  }
  // Number -1 appends; 1..count replaces in place. error: 0, -1 (bad number), -2 (no memory).
  bool StoreEntry(const Rec& e, int& error) {
    if (e.number == -1) {
      try {
        if (list_.size() == list_.capacity()) list_.reserve(list_.size() + Growth);
        list_.push_back(e);
      } catch (const std::bad_alloc&) {
        error = -2;
        return false;
      }
      list_.back().number = GetCount();
    } else if (e.number >= 1 && e.number <= GetCount()) {
      list_[static_cast<std::size_t>(e.number - 1)] = e;
    } else {
      error = -1;
      return false;
    }
    error = 0;
    return true;
  }
  bool DeleteEntry(int n) {
    if (n < 1 || n > GetCount()) return false;
    list_.erase(list_.begin() + (n - 1));
    Renumber();
    return true;
  }
  void Renumber() {
    for (std::size_t i = 0; i < list_.size(); ++i) list_[i].number = static_cast<std::int32_t>(i + 1);
  }

 protected:
  std::vector<Rec> list_;
};
