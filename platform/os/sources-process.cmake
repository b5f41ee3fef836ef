# Processes, threads, shell execute, the crash handler and resources.
list(APPEND OS_SOURCES
  command_line.cpp
  process_table.cpp
  process_start.cpp
  process_snapshot.cpp
  threads.cpp
  shell_execute.cpp
  crash_handler.cpp
  prefix_stand_ins.cpp
  console_control.cpp)
list(APPEND OS_SOURCES resources.cpp)
# om_embed_resource() for the executables that carry resources.
include(${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake)
