# Library plug-ins for the acquisition loop tests: one that turns a protocol
# NIO, one that holds the calling thread until the test lets it go.
# Included by this folder's CMakeLists.txt after the suite is defined.

set(loop_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/loop_fixtures)
set(loop_fixture_targets)
foreach(mode NIO HOLD)
  string(TOLOWER ${mode} name)
  set(target loop_fixture_${name})
  add_library(${target} MODULE ${CMAKE_CURRENT_LIST_DIR}/loop_library.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE LOOP_FIXTURE_${mode})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                                             LIBRARY_OUTPUT_DIRECTORY ${loop_fixture_dir})
  list(APPEND loop_fixture_targets ${target})
endforeach()

if(TARGET measurement_tests)
  add_dependencies(measurement_tests ${loop_fixture_targets})
  target_compile_definitions(measurement_tests PRIVATE
    TRIVALON_LOOP_FIXTURES="${loop_fixture_dir}")
endif()
