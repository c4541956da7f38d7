#include "batch/Qvzflcmp.h"

#include <cstdio>
#include <cstring>

namespace drelk {

int CompareFileContents(const std::string& sourcePath, const std::string& existingPath) {
  std::FILE* src = std::fopen(sourcePath.c_str(), "rb");
  if (!src) return kCmpSourceOpenFailed;
  std::FILE* old = std::fopen(existingPath.c_str(), "rb");
  if (!old) {
    std::fclose(src);
    return kCmpExistingOpenFailed;
  }
  unsigned char a[1024], b[1024];
  int result = kCmpIdentical;
  for (;;) {
    const std::size_t na = std::fread(a, 1, sizeof a, src);
    const std::size_t nb = std::fread(b, 1, sizeof b, old);
    const std::size_t common = na < nb ? na : nb;
    if (std::memcmp(a, b, common) != 0) {
      result = kCmpDiffer;
      break;
    }
    if (na < nb) {
      result = kCmpSourceShorter;
      break;
    }
    if (nb < na) {
      result = kCmpSourceLonger;
      break;
    }
    if (na < sizeof a) break;  // both ended together
  }
  std::fclose(src);
  std::fclose(old);
  return result;
}

}  // namespace drelk
