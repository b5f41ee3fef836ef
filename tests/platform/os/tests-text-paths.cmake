om_test(test_os_text_paths
  SOURCES text_test.cpp paths_test.cpp files_test.cpp handles_test.cpp
  LIBS platform_os)
