# Pipes, shared memory, the window registry and its messages.
list(APPEND OS_SOURCES
  runtime_dir.cpp
  own_files.cpp
  runtime_lock.cpp
  unix_socket.cpp
  io_object.cpp
  named_pipe.cpp
  shared_memory.cpp)
# The layer logs its failures; the logging kit in turn maps its folder
# through the layer (the two static libraries resolve each other).
find_package(fmt REQUIRED)
list(APPEND OS_LIBS fmt::fmt)
list(APPEND OS_SOURCES
  window_registry.cpp
  window_remote.cpp
  window_calls.cpp
  message_ids.cpp
  message_origin.cpp)
