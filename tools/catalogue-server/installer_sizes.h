// The sizes the demo catalogue gives its installers. The demo installers are
// small scripts; the server sends each one padded to the size its catalogue
// record shows, so that a download's progress and speed are those of a
// program of that size. The padding is made while it is sent.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

// A size text of the catalogue ("8.6MB", "512KB", "1.2GB", a plain count of
// bytes) in bytes, counting 1024 to the next unit; 0 for a text that is none.
std::uint64_t CatalogueSizeBytes(const std::string& text);

class InstallerSizes {
 public:
  // From the "softwares" array: each record's "filename" with its "size".
  explicit InstallerSizes(const Json::Value& softwares);

  // The size to send for the installer `name` (a file name under
  // /installers/): its record's size, also for an older version of it
  // ("<stem>_<version>.<ext>" of the record's "<stem>.<ext>"); 0 for a
  // name no record has.
  std::uint64_t Of(const std::string& name) const;

 private:
  std::map<std::string, std::uint64_t> by_name_;
};
