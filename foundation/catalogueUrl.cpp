/*
 * Takes the catalogue address from the service settings, or the API address when that is empty,
 * and strips trailing slashes.
 */
#include "foundation/catalogueUrl.h"

#include "foundation/serverApi.h"
#include "platform/os/text.h"

std::u16string GetCatalogueBaseUrl() {
  ServiceSettings services = CServerApi::Get().Services();
  std::string base = services.catalogue_base_url.empty() ? services.api_base_url : services.catalogue_base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return os::Utf8ToUtf16(base);
}
