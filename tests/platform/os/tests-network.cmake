om_test(test_os_network
  SOURCES tcp_table_test.cpp
  LIBS platform_os)
