#include "transfer/Zmdm_crc.h"

void BuildCrcTables(CrcTableBlock& block) {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = 0;
    unsigned data = i << 8;
    for (int k = 0; k < 8; ++k) {
      if ((crc ^ data) & 0x8000)
        crc = (crc << 1) ^ 0x1021;
      else
        crc <<= 1;
      data <<= 1;
    }
    block.crc16[i] = static_cast<std::uint16_t>(crc);

    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    block.crc32[i] = c;
  }
}
