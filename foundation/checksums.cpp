/*
 * Computes CRC-32 through a table built at compile time and CRC-16/XMODEM bit by bit. Neither
 * keeps state between calls, so the data must be passed in one piece.
 */
#include "foundation/checksums.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // This CRC takes the low bit first, hence the right shift and the bit-reversed polynomial.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr auto kCrc32Table = MakeCrc32Table();

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = kCrc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  // Empty input gives 0, as the two inversions cancel out.
  return crc ^ 0xFFFFFFFFu;
}

std::uint16_t Crc16Xmodem(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // Here the high bit goes first, so each byte enters at the top.
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int k = 0; k < 8; ++k)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}
