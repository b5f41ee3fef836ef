om_test(test_os_process
  SOURCES command_line_test.cpp processes_test.cpp threads_test.cpp shell_execute_test.cpp
  LIBS platform_os platform_log)
