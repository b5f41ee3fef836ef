# The HTTP wrapper, the signed server API, usage events and the client
# identity.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OM_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
pkg_check_modules(OM_JSONCPP REQUIRED IMPORTED_TARGET GLOBAL jsoncpp)
find_package(OpenSSL 3 REQUIRED)
list(APPEND FOUNDATION_SOURCES
  base64.cpp
  checksums.cpp
  curlWarper.cpp
  detachedWorker.cpp
  httpFetch.cpp
  jsoncppRead.cpp
  network_library.cpp
  replaceAll.cpp
  rsaBlock.cpp
  clientIdentity.cpp
  serverApi.cpp
  signedPacket.cpp
  signedQuery.cpp
  urlEncode.cpp
  usageDetail.cpp
  usageEvents.cpp)
list(APPEND FOUNDATION_LIBS PkgConfig::OM_CURL PkgConfig::OM_JSONCPP OpenSSL::Crypto)
