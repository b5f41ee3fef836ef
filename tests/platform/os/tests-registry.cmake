om_test(test_os_registry
  SOURCES registry_test.cpp
  LIBS platform_os)
