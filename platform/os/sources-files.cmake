# Files and folders, the profile API, shell folders and the environment.
list(APPEND OS_SOURCES
  win_buffers.cpp
  module_file.cpp
  file_lock.cpp
  ini_document.cpp
  profile.cpp
  user.cpp
  known_folders.cpp
  prefix_layout.cpp
  shell_folders.cpp
  environment.cpp
  host_environment.cpp
  path_library.cpp
  current_folder.cpp
  file_errors.cpp
  file_info.cpp
  file_sharing.cpp
  devices.cpp
  file_object.cpp
  file_open.cpp
  file_handle_calls.cpp
  file_attributes.cpp
  folders.cpp
  folder_listing.cpp
  find_state.cpp
  find_files.cpp
  crt_files.cpp
  file_checks.cpp
  error_text.cpp
  dll_search.cpp)
list(APPEND OS_LIBS platform_log)
