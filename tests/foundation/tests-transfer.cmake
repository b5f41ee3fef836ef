# The bounds of every transfer, against the local catalogue server.
om_test(test_foundation_transfer_rules
  SOURCES transfer_rules_test.cpp
  LIBS foundation
  DEPENDS catalogue_server)
