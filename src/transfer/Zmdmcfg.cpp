#include "transfer/Zmdmcfg.h"

#include <climits>
#include <cstdio>

namespace zmcfg {
namespace {

struct FieldRule {
  std::int32_t ZmodemParmsRec::*member;
  long low, high;
  const char* message;
};

constexpr long kNoLimit = INT32_MAX;

const FieldRule kRules[kFieldCount] = {
    {&ZmodemParmsRec::downloadBlockSize, 128, 2048, "Illegal value for download transfer block size."},
    {&ZmodemParmsRec::downloadWindow, 5, kNoLimit, "Illegal value for download window size."},
    {&ZmodemParmsRec::uploadBlockSize, 128, 2048, "Illegal value for upload transfer block size."},
    {&ZmodemParmsRec::uploadWindow, 5, kNoLimit, "Illegal value for upload window size."},
    {&ZmodemParmsRec::startupTimeout, 5, kNoLimit, "Illegal value for protocol start-up timeout."},
    {&ZmodemParmsRec::interFrameTimeout, 5, kNoLimit, "Illegal value for protocol inter-frame timeout."},
    {&ZmodemParmsRec::commandTimeout, 5, kNoLimit, "Illegal value for protocol command response timeout."},
};

}  // namespace

CheckResult CheckField(Field f, const std::string& text, ZmodemParmsRec& z) {
  CheckResult r;
  const FieldRule& rule = kRules[f];
  // A wide scan, so that a number beyond 32 bits is refused instead of wrapping.
  long long v = 0;
  if (std::sscanf(text.c_str(), "%lld", &v) == 1 && v >= rule.low && v <= rule.high) {
    r.ok = true;
    r.value = static_cast<std::int32_t>(v);
    r.text = std::to_string(r.value);
    z.*rule.member = r.value;
  } else {
    r.message = rule.message;
  }
  return r;
}

std::string TimeoutOrderMessage(const ZmodemParmsRec& z) {
  if (z.interFrameTimeout >= z.commandTimeout) return {};
  return "The Inter-frame timeout parameter must be greater than\n or equal to command response "
         "timeout paramter.";
}

}  // namespace zmcfg
