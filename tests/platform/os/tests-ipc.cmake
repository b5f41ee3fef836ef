# The other process of the IPC tests.
add_executable(ipc_helper ipc_helper.cpp)
target_include_directories(ipc_helper PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(ipc_helper PRIVATE ${OM_WARNINGS})
target_link_libraries(ipc_helper PRIVATE platform_os)

om_test(test_os_ipc
  SOURCES named_pipe_test.cpp shared_memory_test.cpp window_registry_test.cpp runtime_lock_test.cpp
    window_sockets_test.cpp
  LIBS platform_os
  DEPENDS ipc_helper)
target_compile_definitions(test_os_ipc PRIVATE OM_IPC_HELPER="$<TARGET_FILE:ipc_helper>")
