# System facts: Windows version, processor, free disk space, calendar time,
# and the functions looked up at run time.
list(APPEND OS_SOURCES
  system_info.cpp
  modules.cpp)
list(APPEND OS_LIBS platform_log)
