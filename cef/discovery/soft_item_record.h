// One program as the search replies and the hot-word configuration describe
// it: the download lists' record (one type of that name in the program), of
// which a drop-down row or a hot-word tile fills what it needs.
#pragma once

#include <vector>

#include "cef/downloads/soft_item_record.h"

using SoftItemRecordList = std::vector<SoftItemRecord>;
