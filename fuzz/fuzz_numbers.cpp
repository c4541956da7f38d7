// folders: platform
// Number parsing takes INI values, header fields and receiver text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t used = 0;
  plat::ParseDouble(text);
  plat::ParseInteger(text);
  plat::ParseInteger(text, 16);
  plat::ParseLeadingDouble(text, &used);
  if (used > size) __builtin_trap();
  plat::ParseLeadingInteger(text, &used);
  if (used > size) __builtin_trap();
  return 0;
}
