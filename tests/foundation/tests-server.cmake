find_package(OpenSSL 3 REQUIRED)
om_test(test_foundation_signed_query
  SOURCES signed_query_test.cpp rsa_block_openssl_test.cpp
  LIBS catalogue_server_codec foundation OpenSSL::Crypto)
# Against the local catalogue server, started by each test.
om_test(test_foundation_server_http
  SOURCES curl_warper_test.cpp server_api_test.cpp
  LIBS foundation
  DEPENDS catalogue_server)
om_test(test_foundation_identity
  SOURCES client_identity_test.cpp network_probe_test.cpp
  LIBS foundation)
