# Files reached without following links (deleting what rule files name), process
# groups of started programs, local calendar times.
list(APPEND OS_SOURCES contained_files.cpp process_groups.cpp time_zone.cpp)
