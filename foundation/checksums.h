// The two checksums the client's server traffic and identity rest on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial value and
// final XOR all ones).
std::uint32_t Crc32(const void* data, std::size_t length);
inline std::uint32_t Crc32(std::string_view bytes) { return Crc32(bytes.data(), bytes.size()); }

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final
// XOR).
std::uint16_t Crc16Xmodem(const void* data, std::size_t length);
inline std::uint16_t Crc16Xmodem(std::string_view bytes) {
  return Crc16Xmodem(bytes.data(), bytes.size());
}
