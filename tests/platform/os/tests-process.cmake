om_test(test_os_process
  SOURCES command_line_test.cpp processes_test.cpp threads_test.cpp shell_execute_test.cpp
  LIBS platform_os platform_log)

# A program that crashes on purpose, and the tests of the crash handler,
# which let it start the crash reporter's stand-in.
add_executable(crash_helper crash_helper.cpp)
target_include_directories(crash_helper PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(crash_helper PRIVATE ${OM_WARNINGS})
target_link_libraries(crash_helper PRIVATE platform_os platform_log)
set_target_properties(crash_helper PROPERTIES OUTPUT_NAME crash_helper.exe)
# The message program the helper names without a folder: writes its
# arguments into "told.txt" of the current folder.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/crash-message-probe "#!/bin/sh\nprintf '%s|' \"$@\" > told.txt\n")
file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/crash-message-probe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
om_test(test_os_crash_handler
  SOURCES crash_handler_test.cpp
  LIBS platform_os platform_log
  DEPENDS crash_helper morvast_standin)

om_test(test_os_resources SOURCES resources_test.cpp LIBS platform_os platform_log)
om_embed_resource(test_os_resources TYPE THEME ID 131 FILE data/theme.bin)
om_embed_resource(test_os_resources TYPE 10 ID Readme FILE tests-process.cmake)
