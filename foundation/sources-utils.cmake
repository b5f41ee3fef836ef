# Shared utilities: paths and folders, strings, registry reads, the Windows
# version classification and the worker-thread record.
list(APPEND FOUNDATION_SOURCES
  path_utils.cpp
  string_utils.cpp
  registry_utils.cpp
  windows_version.cpp
  simple_thread.cpp)
