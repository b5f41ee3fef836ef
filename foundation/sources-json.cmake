# The JSON document model.
find_package(fmt REQUIRED)
list(APPEND FOUNDATION_SOURCES
  json_values.cpp
  json_parser.cpp
  json_writer.cpp
  json_files.cpp)
list(APPEND FOUNDATION_LIBS fmt::fmt)
