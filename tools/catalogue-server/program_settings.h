// The settings the server hands to the program: section [services] of the
// product ini "Orlenmark.ini".
//   api             base URL of the signed client API (https://127.0.0.1:<port>)
//   catalogue       base URL of the catalogue site and its JSON services
//   ca_file         Windows path of the CA certificate that the program trusts
//   api_public_key  the API's RSA public key: the Base64 body of its PEM text
//                   on one line
#pragma once

#include <string>

#include "tools/catalogue-server/server_context.h"

// False (logged) when the ini cannot be written.
bool WriteProgramSettings(const ServerContext& context, const std::string& base_url);
