om_test(test_foundation_process
  SOURCES process_runner_test.cpp
  LIBS foundation)
