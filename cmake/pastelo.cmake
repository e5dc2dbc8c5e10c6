# Helpers every CMakeLists.txt of the tree uses.

# pastelo_subdir(DIR): a module folder the build needs. A missing folder (or one without
# its CMakeLists.txt) stops the configure step instead of leaving a part out silently.
function(pastelo_subdir dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "pastelo: module folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} (with its CMakeLists.txt) is missing")
  endif()
  add_subdirectory(${dir})
endfunction()

# pastelo_core_sources(): every .cpp of the calling folder joins the core library, so a
# new file needs no edit. Platform-free code only.
function(pastelo_core_sources)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "pastelo: ${CMAKE_CURRENT_SOURCE_DIR} has no sources")
  endif()
  target_sources(pastelo_core PRIVATE ${sources})
endfunction()

# pastelo_test_suite(MODULE SOURCES ... [LIBRARIES ...] [INCLUDES ...] [DEFINITIONS ...]
#                    [NEEDS_DISPLAY] [PLAIN_NAMES])
# One GoogleTest executable named MODULE_tests, its cases registered with CTest. A suite
# that NEEDS_DISPLAY runs each case under its own virtual X server and D-Bus session.
function(pastelo_test_suite module)
  cmake_parse_arguments(SUITE "NEEDS_DISPLAY;PLAIN_NAMES" "" "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${SUITE_SOURCES})
  target_link_libraries(${target} PRIVATE ${SUITE_LIBRARIES} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests ${SUITE_INCLUDES})
  target_compile_definitions(${target} PRIVATE PASTELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ${SUITE_DEFINITIONS})
  set(discover_options DISCOVERY_MODE PRE_TEST)
  if(SUITE_PLAIN_NAMES)
    list(APPEND discover_options NO_PRETTY_VALUES)
  endif()
  if(SUITE_NEEDS_DISPLAY)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/shell/with-display)
    list(APPEND discover_options PROPERTIES TIMEOUT 120)
  endif()
  gtest_discover_tests(${target} ${discover_options})
endfunction()
