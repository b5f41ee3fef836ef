// Builds small PE files for tests of version information: one ".rsrc"
// section whose resource tree holds a version block (or an icon group in
// its place).
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

struct PeImageOptions {
  std::uint32_t file_version_ms = 0x000A0000;  // 10.0
  std::uint32_t file_version_ls = 0;
  bool pe32_plus = false;
  std::uint32_t resource_type = 16;  // RT_VERSION; 14 makes an icon group instead
};

inline void PutU16(std::string& bytes, std::size_t at, std::uint32_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, value & 0xFFFF);
  PutU16(bytes, at + 2, value >> 16);
}

inline std::string MakePeImage(const PeImageOptions& options = {}) {
  std::string pe(0x200, '\0');
  PutU16(pe, 0, 0x5A4D);  // "MZ"
  PutU32(pe, 0x3C, 0x40);
  PutU32(pe, 0x40, 0x00004550);  // "PE\0\0"
  const std::size_t coff = 0x44;
  const std::uint32_t optional_size = options.pe32_plus ? 240 : 224;
  PutU16(pe, coff, options.pe32_plus ? 0x8664 : 0x14C);
  PutU16(pe, coff + 2, 1);  // one section
  PutU16(pe, coff + 16, optional_size);
  const std::size_t optional = coff + 20;
  PutU16(pe, optional, options.pe32_plus ? 0x20B : 0x10B);
  const std::size_t directories = optional + (options.pe32_plus ? 112 : 96);
  PutU32(pe, directories - 4, 16);  // number of data directories

  // The resource section at file offset 0x200, address 0x1000.
  const std::uint32_t rva = 0x1000;
  std::string rsrc(0x58, '\0');
  PutU16(rsrc, 0x00 + 14, 1);
  PutU32(rsrc, 0x10, options.resource_type);
  PutU32(rsrc, 0x14, 0x80000000u | 0x18);
  PutU16(rsrc, 0x18 + 14, 1);
  PutU32(rsrc, 0x28, 1);
  PutU32(rsrc, 0x2C, 0x80000000u | 0x30);
  PutU16(rsrc, 0x30 + 14, 1);
  PutU32(rsrc, 0x40, 0x409);
  PutU32(rsrc, 0x44, 0x48);  // the data entry
  // The version block: header, key, padding, fixed info.
  std::string block(92, '\0');
  PutU16(block, 0, 92);
  PutU16(block, 2, 52);
  const std::u16string key = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i) PutU16(block, 6 + 2 * i, key[i]);
  PutU32(block, 40, 0xFEEF04BDu);
  PutU32(block, 44, 0x00010000u);
  PutU32(block, 48, options.file_version_ms);
  PutU32(block, 52, options.file_version_ls);
  PutU32(rsrc, 0x48, rva + 0x58);
  PutU32(rsrc, 0x4C, static_cast<std::uint32_t>(block.size()));
  rsrc += block;

  PutU32(pe, directories + 2 * 8, rva);
  PutU32(pe, directories + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t section = optional + optional_size;
  pe.replace(section, 5, ".rsrc");
  PutU32(pe, section + 8, static_cast<std::uint32_t>(rsrc.size()));
  PutU32(pe, section + 12, rva);
  PutU32(pe, section + 16, static_cast<std::uint32_t>(rsrc.size()));
  PutU32(pe, section + 20, 0x200);
  pe += rsrc;
  return pe;
}

}  // namespace testsupport
