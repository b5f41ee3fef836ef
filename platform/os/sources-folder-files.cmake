# Files of a folder opened without following a link at their name (the
# download folder).
list(APPEND OS_SOURCES folder_files.cpp)
