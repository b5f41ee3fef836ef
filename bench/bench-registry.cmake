# The installed-software scanner's pass over 1,500 uninstall entries through
# the registry calls, against the same rows read with SQLite directly.
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
add_executable(bench_registry EXCLUDE_FROM_ALL registry_bench.cpp)
target_include_directories(bench_registry PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_registry PRIVATE ${OM_WARNINGS})
target_link_libraries(bench_registry PRIVATE platform_os SQLite::SQLite3 fmt::fmt)
set_target_properties(bench_registry PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
