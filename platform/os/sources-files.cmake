# Files and folders, the profile API, shell folders and the environment.
list(APPEND OS_SOURCES
  win_buffers.cpp
  module_file.cpp
  file_lock.cpp
  ini_document.cpp
  profile.cpp)
list(APPEND OS_LIBS platform_log)
