// One program as the search replies and the hot-word configuration describe
// it: what a drop-down row or a hot-word tile needs.
#pragma once

#include <string>
#include <vector>

// In a namespace of its own: the download lists' SoftItemRecord
// (cef/downloads/) is another type, and one program holds both.
namespace discovery {

struct SoftItemRecord {
  int softid = 0;
  std::u16string name;
  std::u16string file_name;
  std::u16string download_url;
  std::u16string logo_url;
  std::u16string sublogo_url;  // the hot-word configuration's second logo
};

using SoftItemRecordList = std::vector<SoftItemRecord>;

}  // namespace discovery
