# Shared build conventions of the project.
#
# Every library and test includes from the repository root, so an include
# names its folder: #include "platform/os/text.h".

# The program folder as it is installed: Orlenmark.exe, Orlenmark.ini, cef/,
# the sibling programs. Tests find it through OM_PROGRAM_DIR.
set(OM_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program CACHE INTERNAL "program folder")
file(MAKE_DIRECTORY ${OM_PROGRAM_DIR})

set(OM_WARNINGS -Wall -Wextra)

# om_library(NAME SOURCES ... [LIBS ...]) — one static library per folder.
function(om_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${OM_WARNINGS})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# om_program(NAME OUTPUT_NAME SOURCES ... [LIBS ...]) — an executable placed
# in the program folder under its installed name.
function(om_program name)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${OM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OM_PROGRAM_DIR})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
endfunction()

# om_test(NAME SOURCES ... [LIBS ...] [DEPENDS ...] [LABELS ...] [FRESH_PROCESS])
# A GoogleTest executable; its tests are listed at test time, so a build never
# runs test code. Tests see OM_PROGRAM_DIR, OM_SOURCE_DIR and OM_BINARY_DIR.
# CTest runs each test in a process of its own; the tests of a program can
# also share one process, in any order (scripts/test-shuffled.sh), unless it
# says FRESH_PROCESS: each of its tests must start what it tests afresh.
function(om_test name)
  cmake_parse_arguments(A "FRESH_PROCESS" "TIMEOUT" "SOURCES;LIBS;DEPENDS;LABELS" ${ARGN})
  # Each test process gets a home and XDG folders of its own.
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/own_home.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${OM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    OM_PROGRAM_DIR="${OM_PROGRAM_DIR}"
    OM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(A_FRESH_PROCESS)
    list(APPEND A_LABELS fresh-process)
  else()
    set_property(GLOBAL APPEND PROPERTY OM_SHARED_PROCESS_TESTS "$<TARGET_FILE:${name}>")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# A suite of `om_test` whose windows must behave the same on a desktop with a
# window manager and on a bare display: its tests run a second time, named
# "wm.<test>", with openbox managing the test's own display
# (tests/support/own_desktop.h).
function(om_test_with_window_manager name)
  cmake_parse_arguments(A "" "TIMEOUT" "" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "wm."
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "OM_TEST_WINDOW_MANAGER=openbox")
endfunction()

# The test programs whose tests can share one process, one a line, for
# scripts/test-shuffled.sh. Called once, after every om_test.
function(om_write_test_program_list)
  get_property(programs GLOBAL PROPERTY OM_SHARED_PROCESS_TESTS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shared-process-tests.txt CONTENT "${lines}\n")
endfunction()
