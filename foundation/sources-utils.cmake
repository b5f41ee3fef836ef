# Shared utilities: paths and folders, strings, registry reads, the Windows
# version classification, the worker-thread record, the setting aside of
# data files that cannot be read, the data-file writer and the heap trim.
list(APPEND FOUNDATION_SOURCES
  path_utils.cpp
  string_utils.cpp
  registry_utils.cpp
  windows_version.cpp
  simple_thread.cpp
  unreadable_file.cpp
  coalesced_file_writer.cpp
  heap_trim.cpp)
