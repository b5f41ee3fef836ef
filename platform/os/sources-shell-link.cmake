# Shell links and the COM calls they are read through.
list(APPEND OS_SOURCES
  shell_link_format.cpp
  shell_link_object.cpp)
