// The packed form of the signed server API's requests and replies, shared by
// the client and the local catalogue server:
//
//   offset 0: the flags (4 bytes, little-endian)
//   offset 4: with kApiSignRsaCrc the 128-byte RSA block of the CRC-32, else
//             with kApiSignPlainCrc the CRC-32 (4 bytes), else nothing
//   then:     the text (scrambled with kApiSignScramble)
//
// The CRC-32 is that of the text before scrambling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ApiSignFlags : std::uint32_t {
  kApiSignScramble = 1,
  kApiSignPlainCrc = 2,
  kApiSignRsaCrc = 4,
};

// NOT((b << 4) | (b >> 4)) kept to 8 bits; applied twice it gives b back.
unsigned char ScrambleByte(unsigned char b);
void ScrambleBytes(std::string& bytes);

std::string LittleEndian32(std::uint32_t value);
std::uint32_t ReadLittleEndian32(std::string_view four_bytes);

std::size_t SignedHeaderSize(std::uint32_t flags);

struct SignedPacket {
  std::uint32_t flags = 0;
  std::string check;  // the RSA block, the 4 CRC bytes, or empty
  std::string body;   // as stored (still scrambled with kApiSignScramble)
};

// False when the bytes are shorter than the header their flags call for.
bool ParseSignedPacket(std::string_view bytes, SignedPacket& packet);
std::string BuildSignedPacket(std::uint32_t flags, std::string_view check, std::string_view body);

// The compact object {"nonce":"<nonce>"} that closes every packed reply.
std::string NonceObject(std::string_view nonce);
