/*
 * Converts between the packed bytes of the signed API and their parts: flags, check and body. The
 * header size follows from the flags alone, and building and parsing leave CRC, RSA and scrambling
 * to the caller.
 */
#include "foundation/signedPacket.h"

#include "foundation/rsaBlock.h"

unsigned char ScrambleByte(unsigned char b) {
  // The operands are promoted to int, so the mask drops the bits above the low eight. 0x12 swaps
  // to 0x21 and inverts to 0xDE.
  return static_cast<unsigned char>(~((b << 4) | (b >> 4)) & 0xFF);
}

void ScrambleBytes(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
}

std::string LittleEndian32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::uint32_t ReadLittleEndian32(std::string_view four_bytes) {
  std::uint32_t value = 0;
  // Fewer than four bytes are accepted; the missing high bytes count as zero.
  for (int i = 0; i < 4 && i < static_cast<int>(four_bytes.size()); ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(four_bytes[i])) << (8 * i);
  return value;
}

std::size_t SignedHeaderSize(std::uint32_t flags) {
  // Tested first because both CRC bits may be set: flags 7 give 4 + 128 = 132 bytes, flags 3 give
  // 8.
  if (flags & kApiSignRsaCrc) return 4 + kRsaBlockSize;
  if (flags & kApiSignPlainCrc) return 8;
  return 4;
}

bool ParseSignedPacket(std::string_view bytes, SignedPacket& packet) {
  if (bytes.size() < 4) return false;
  std::uint32_t flags = ReadLittleEndian32(bytes.substr(0, 4));
  std::size_t header = SignedHeaderSize(flags);
  if (bytes.size() < header) return false;
  packet.flags = flags;
  packet.check = std::string(bytes.substr(4, header - 4));
  packet.body = std::string(bytes.substr(header));
  return true;
}

std::string BuildSignedPacket(std::uint32_t flags, std::string_view check, std::string_view body) {
  std::string out = LittleEndian32(flags);
  out += check;
  out += body;
  return out;
}

std::string NonceObject(std::string_view nonce) {
  std::string out = "{\"nonce\":\"";
  // The nonce is inserted without JSON escaping, so it must hold no quote or backslash.
  out += nonce;
  out += "\"}";
  return out;
}
