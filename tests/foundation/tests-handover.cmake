om_test(test_foundation_handover SOURCES handover_test.cpp LIBS foundation)
