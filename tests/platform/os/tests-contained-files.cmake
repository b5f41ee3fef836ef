# Files reached without following links, process-group waits, local times.
om_test(test_os_contained_files
  SOURCES contained_files_test.cpp process_groups_test.cpp time_zone_test.cpp
  LIBS platform_os platform_log)
