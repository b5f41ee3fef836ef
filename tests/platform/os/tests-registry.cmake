om_test(test_os_registry
  SOURCES registry_test.cpp
  LIBS platform_os)
om_test(test_os_installer_products
  SOURCES installer_products_test.cpp
  LIBS platform_os)
