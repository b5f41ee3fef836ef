om_test(test_catalogue_server
  SOURCES catalogue_server_test.cpp
  LIBS catalogue_server_codec foundation PkgConfig::OM_HTTPLIB
  DEPENDS catalogue_server)
