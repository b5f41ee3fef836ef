# The bare GTK + WebKitGTK window that the start and memory figures are
# measured against (and the screen watcher that sees a page painted).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
add_executable(bench_bare_browser EXCLUDE_FROM_ALL bare_browser.cpp)
target_compile_options(bench_bare_browser PRIVATE ${OM_WARNINGS})
target_link_libraries(bench_bare_browser PRIVATE PkgConfig::BENCH_WEBKIT)
set_target_properties(bench_bare_browser PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# The program's start to the home page painted and its idle memory, in turns
# with the bare window.
add_executable(bench_start EXCLUDE_FROM_ALL start_bench.cpp)
target_include_directories(bench_start PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_start PRIVATE ${OM_WARNINGS})
target_compile_definitions(bench_start PRIVATE OM_PROGRAM_DIR="${OM_PROGRAM_DIR}" OM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  OM_BENCH_DIR="${CMAKE_BINARY_DIR}/bench")
target_link_libraries(bench_start PRIVATE foundation)
add_dependencies(bench_start catalogue_server bench_bare_browser orlenmark web_extension)
set_target_properties(bench_start PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
