# One large catalogue download, and five at once, against curl on the same
# file from the local catalogue server.
add_executable(bench_downloads EXCLUDE_FROM_ALL download_bench.cpp)
target_include_directories(bench_downloads PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_downloads PRIVATE ${OM_WARNINGS})
target_compile_definitions(bench_downloads PRIVATE OM_PROGRAM_DIR="${OM_PROGRAM_DIR}" OM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_downloads PRIVATE cef_downloads)
add_dependencies(bench_downloads catalogue_server)
set_target_properties(bench_downloads PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
