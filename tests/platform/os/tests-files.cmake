om_test(test_os_files
  SOURCES profile_test.cpp module_file_test.cpp environment_test.cpp shell_folders_test.cpp
          file_api_test.cpp crt_files_test.cpp
  LIBS platform_os)
