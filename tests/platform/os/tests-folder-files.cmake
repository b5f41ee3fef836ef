# Files of a folder opened without following a link at their name.
om_test(test_os_folder_files
  SOURCES folder_files_test.cpp
  LIBS platform_os platform_log)
