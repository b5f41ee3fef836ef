// One row of the uninstall pane: an installed program, or the leftovers of a
// program that is gone (a residue row).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

// One matched leftover location of a residue row.
struct ResidueItem {
  std::u16string folder;    // the rule's folder after variable expansion
  std::u16string wildcard;  // the rule's ';'-separated name patterns
  // Matched paths in the order found; the folder itself last when the rule
  // deletes the folder.
  std::vector<std::u16string> paths;
  std::uint64_t size = 0;   // bytes of everything that deleting the paths removes
};

struct UninstallSoftRecord {
  int index = 0;
  std::u16string icon;  // icon source: a registry icon text, or a picture for residue rows
  std::u16string display_name;
  std::u16string display_version;
  std::u16string install_location;
  std::u16string uninstall_command;
  std::u16string key_path;  // "HKEY_LOCAL_MACHINE\…\Uninstall\<subkey>"; empty for residue rows
  std::u16string button_text;
  std::u16string publisher;
  std::vector<ResidueItem> leftovers;
  std::uint64_t size = 0;
  SYSTEMTIME install_date{};  // UTC; all zero when unknown
  bool wow64_view = false;    // listed from the 64-bit view of HKEY_LOCAL_MACHINE
  int residue_soft_id = 0;    // the residue library's program id of a residue row
  int listing = 0;            // the manager's listing that produced the row
  bool large = false;
  bool recently_installed = false;
  bool residue = false;
};

using UninstallSoftList = std::vector<UninstallSoftRecord>;

constexpr char16_t kResidueButtonText[] = u"清除残留";
