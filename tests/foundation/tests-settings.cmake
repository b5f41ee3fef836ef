# The settings file and the Control Panel entry, on a temporary prefix and
# its registry store.
om_test(test_foundation_settings
  SOURCES settings_file_test.cpp control_panel_entry_test.cpp
  LIBS foundation)
