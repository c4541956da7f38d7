#pragma once
// Table-driven CRC steps of the ZModem protocol: CRC-16 in the XMODEM polynomial for hex
// and binary headers, the reflected CRC-32 for CRC-32 frames and whole-file checks. No
// state of its own: every user owns a table block and passes it in.
#include <cstdint>

struct CrcTableBlock {
  std::uint16_t crc16[256];
  std::uint32_t crc32[256];
};

void BuildCrcTables(CrcTableBlock& block);

// The ZModem form: run a message and then two zero bytes through it, from 0, to get its
// CRC-16/XMODEM; a message followed by its CRC (high byte first) runs out at 0.
inline std::uint16_t UpdateCrc16(const CrcTableBlock& block, std::uint8_t byte,
                                 std::uint16_t crc) {
  return static_cast<std::uint16_t>(block.crc16[crc >> 8] ^ (crc << 8) ^ byte);
}

// From 0xFFFFFFFF and complemented at the end: the CRC-32 of zlib and IEEE 802.3.
inline std::uint32_t UpdateCrc32(const CrcTableBlock& block, std::uint8_t byte,
                                 std::uint32_t crc) {
  return block.crc32[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}
