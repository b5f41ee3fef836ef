find_package(fmt REQUIRED)
om_test(test_tool_reg
  SOURCES reg_test.cpp
  LIBS platform_os fmt::fmt
  DEPENDS tool_reg)
