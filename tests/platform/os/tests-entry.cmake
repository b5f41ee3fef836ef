om_test(os_entry_calls_test SOURCES entry_calls_test.cpp LIBS platform_os)
