om_test(test_tools_stand_ins
  SOURCES stand_ins_test.cpp
  LIBS platform_os platform_log stand_in_log
  DEPENDS morvast_standin fennick_standin lbrclean_standin lbrdownload_launcher
          explorer_standin regedit_standin msiexec_standin)
