# The catalogue's JSON services, against the local catalogue server.
om_test(test_foundation_webapi
  SOURCES soft_web_api_test.cpp
  LIBS foundation
  DEPENDS catalogue_server)
