om_test(test_os_files
  SOURCES profile_test.cpp module_file_test.cpp
  LIBS platform_os)
