# Shell links: the file format, the link object and the `shortcut` command.
om_test(test_os_shell_link
  SOURCES shell_link_test.cpp
  LIBS platform_os
  DEPENDS tool_shortcut)
