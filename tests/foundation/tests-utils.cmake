om_test(test_foundation_utils
  SOURCES string_utils_test.cpp path_utils_test.cpp windows_version_test.cpp registry_utils_test.cpp
          simple_thread_test.cpp coalesced_file_writer_test.cpp
  LIBS foundation)
