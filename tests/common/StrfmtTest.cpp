#include <gtest/gtest.h>

#include <string>

#include "common/Strfmt.h"

// Texts around the size of the first buffer come out whole, not cut at it.
TEST(Strfmt, TextOfAnyLengthComesOutWhole) {
  for (std::size_t n : {0u, 1u, 1022u, 1023u, 1024u, 1025u, 5000u}) {
    const std::string path(n, 'p');
    const std::string out = txt::Fmt("[%s] %d", path.c_str(), 42);
    EXPECT_EQ(out, "[" + path + "] 42") << n;
  }
}
