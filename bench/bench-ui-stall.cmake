# The UI thread's longest stall while the scan and five downloads run.
add_executable(bench_ui_stall EXCLUDE_FROM_ALL ui_stall_bench.cpp)
target_include_directories(bench_ui_stall PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_ui_stall PRIVATE ${OM_WARNINGS})
target_compile_definitions(bench_ui_stall PRIVATE OM_PROGRAM_DIR="${OM_PROGRAM_DIR}" OM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_ui_stall PRIVATE cef_downloads cef_installed platform_ui)
add_dependencies(bench_ui_stall catalogue_server)
set_target_properties(bench_ui_stall PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
