// The address of the catalogue site and its JSON services.
#pragma once

#include <string>

// Scheme, host and port of the catalogue (the [services] "catalogue" setting
// of the product ini), without a trailing '/'. Until the settings are loaded
// it is the signed API's address, whose default is the local catalogue server.
std::u16string GetCatalogueBaseUrl();
