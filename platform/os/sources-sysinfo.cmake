# System facts: Windows version, processor, free disk space, calendar time,
# the functions looked up at run time, and version information of files.
list(APPEND OS_SOURCES
  system_info.cpp
  modules.cpp
  file_version.cpp)
