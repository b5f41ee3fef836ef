# A scan of 1,000 uninstall entries with the catalogue match on the local
# catalogue server.
add_executable(bench_installed_scan EXCLUDE_FROM_ALL installed_scan_bench.cpp)
target_include_directories(bench_installed_scan PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_installed_scan PRIVATE ${OM_WARNINGS})
target_compile_definitions(bench_installed_scan PRIVATE OM_PROGRAM_DIR="${OM_PROGRAM_DIR}" OM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_installed_scan PRIVATE cef_installed)
add_dependencies(bench_installed_scan catalogue_server)
set_target_properties(bench_installed_scan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
