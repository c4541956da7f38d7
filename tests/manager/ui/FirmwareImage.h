#pragma once
// A firmware image that the upload window validates, with its CRC list, in dir.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "transfer/Fwupld.h"

inline void WriteValidFirmwareImage(const std::filesystem::path& dir) {
  std::string image(4096, '\x5a');
  const char head[] = "V3.07";
  for (int i = 0; i < 5; ++i) image[static_cast<std::size_t>(i)] = static_cast<char>(~head[i]);
  std::ofstream(dir / "RKCODE.BIN", std::ios::binary) << image;
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X\n",
                fwupld::Crc32Of(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
  std::ofstream(dir / "CRC32.DAT") << crc;
}
