// The prefix's standard folders (known_folders.h) are made the first time a
// prefix is used, so that every special folder the layer names exists. The
// path mapping calls this whenever it maps a `C:` path; the work is done once
// per prefix and user.
#pragma once

namespace os {

void EnsurePrefixLayout();

}  // namespace os
