# What the program entry needs: the elevation check, the bounded read of
# standard input, debugger output and OLE start-up.
list(APPEND OS_SOURCES
  security.cpp
  standard_input.cpp
  debug_output.cpp
  ole.cpp)
