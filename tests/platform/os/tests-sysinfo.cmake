om_test(test_os_sysinfo
  SOURCES system_info_test.cpp modules_test.cpp file_version_test.cpp
  LIBS platform_os)
