# Starting programs and installers; showing files in the file manager.
list(APPEND FOUNDATION_SOURCES process_runner.cpp installer_registry_check.cpp registry_key_exists.cpp)
