#pragma once
// Byte compare of a found U-file with the file of the same name already filed.
#include <string>

namespace drelk {

enum CompareResult : int {
  kCmpSourceOpenFailed = 0,    // the source does not open
  kCmpExistingOpenFailed = 1,  // the existing file does not open
  kCmpIdentical = 2,
  kCmpSourceShorter = 3,       // the source equals the start of the existing file
  kCmpSourceLonger = 4,        // the source starts with the whole existing file
  kCmpDiffer = 5,              // they differ within their common length
};

// Reads both in blocks of 1024 bytes and compares what both blocks hold.
int CompareFileContents(const std::string& sourcePath, const std::string& existingPath);

}  // namespace drelk
