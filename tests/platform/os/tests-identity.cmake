om_test(test_os_identity
  SOURCES identity_test.cpp
  LIBS platform_os)
