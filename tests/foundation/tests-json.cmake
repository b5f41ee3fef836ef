om_test(test_foundation_json
  SOURCES json_parse_test.cpp json_write_test.cpp json_handles_test.cpp json_files_test.cpp
  LIBS foundation)
