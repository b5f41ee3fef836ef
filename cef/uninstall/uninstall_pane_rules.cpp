/*
 * Decides which rows the uninstall list keeps, how they are ordered, and which folder the detail
 * panel names and where it opens. The functions hold no state and work from their arguments alone,
 * so they can be called in any order. Date sorting first turns each calendar date into one number.
 */
#include "cef/uninstall/uninstall_pane_rules.h"

#include "cef/uninstall/uninstall_item.h"
#include "platform/os/time_zone.h"

namespace {

// 0 stands for no usable date, whether the year is zero or the conversion fails.
unsigned long long Ticks(const SYSTEMTIME& date) {
  FILETIME file_time{};
  if (date.wYear == 0 || !SystemTimeToFileTime(&date, &file_time)) return 0;
  return (static_cast<unsigned long long>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
}

}  // namespace

bool FilterKeeps(const UninstallSoftRecord& record, int filter, const std::u16string& search) {
  bool kept = filter == kFilterAll || (filter == kFilterResidue && record.residue) ||
              (filter == kFilterRecent && record.recently_installed) || (filter == kFilterLarge && record.large);
  return kept && (search.empty() || record.display_name.find(search) != std::u16string::npos);
}

int CompareUninstallRows(const UninstallItem& a, const UninstallItem& b, int key) {
  if (key == kSortName) {
    int order = a.display_name().compare(b.display_name());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  if (key == kSortSize) return a.size() > b.size() ? -1 : a.size() < b.size() ? 1 : 0;
  // Every key other than name and size ends up here and compares by date.
  const unsigned long long ta = Ticks(a.install_date());
  const unsigned long long tb = Ticks(b.install_date());
  // Missing dates are settled before the numbers are compared: two of them are equal, a single one
  // goes last.
  if (ta == 0 || tb == 0) return ta == tb ? 0 : ta == 0 ? 1 : -1;
  return ta > tb ? -1 : ta < tb ? 1 : 0;
}

std::u16string TipFolder(const UninstallSoftRecord& record) {
  if (!record.install_location.empty()) return record.install_location;
  const std::u16string& command = record.uninstall_command;
  if (command.empty() || command.find(u'"') != std::u16string::npos ||
      command.find(u"MsiExec.exe") != std::u16string::npos)
    return {};
  const std::size_t slash = command.rfind(u'\\');
  return slash == std::u16string::npos ? command : command.substr(0, slash);
}

RECT TipRect(int x, int y, int width, int height, int threshold) {
  // With threshold 400 and height 200, y 500 gives 300 to 500, while y 400 gives 400 to 600.
  if (y > threshold) return RECT{x, y - height, x + width, y};
  return RECT{x, y, x + width, y + height};
}
