# Starting programs and installers; showing files in the file manager.
list(APPEND FOUNDATION_SOURCES process_runner.cpp)
