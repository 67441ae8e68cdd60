# Helpers that give every subsystem the same shape: a logic library that
# tests drive (no QtWidgets), and optionally a forms library beside it.
#
# Files ending in _form.cpp or _ui.cpp belong to the forms library; every
# other .cpp in the folder belongs to the logic library.

set_property(GLOBAL PROPERTY TRIVALON_LOGIC_LIBRARIES "")

# trivalon_subsystem(<name> LOGIC_DEPS <targets...> FORMS_DEPS <targets...>)
# Creates trivalon_<name> (logic) and, when form sources exist,
# trivalon_<name>_forms.
function(trivalon_subsystem name)
  cmake_parse_arguments(ARG "" "" "LOGIC_DEPS;FORMS_DEPS;RESOURCES" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(logic_sources "")
  set(form_sources "")
  foreach(f IN LISTS all_sources)
    if(f MATCHES "_(form|ui)\\.(cpp|h)$")
      list(APPEND form_sources ${f})
    else()
      list(APPEND logic_sources ${f})
    endif()
  endforeach()

  if(logic_sources)
    add_library(trivalon_${name} STATIC ${logic_sources})
    target_include_directories(trivalon_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                       ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(trivalon_${name} PUBLIC ${ARG_LOGIC_DEPS})
    set_property(GLOBAL APPEND PROPERTY TRIVALON_LOGIC_LIBRARIES trivalon_${name})
  endif()

  if(form_sources)
    add_library(trivalon_${name}_forms STATIC ${form_sources} ${ARG_RESOURCES})
    target_include_directories(trivalon_${name}_forms PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                             ${CMAKE_BINARY_DIR}/generated)
    if(logic_sources)
      target_link_libraries(trivalon_${name}_forms PUBLIC trivalon_${name})
    endif()
    target_link_libraries(trivalon_${name}_forms PUBLIC Qt6::Widgets ${ARG_FORMS_DEPS})
  endif()
endfunction()

# Walks the link closure of a target and collects every library named in it.
function(_trivalon_link_closure target out_var)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(TARGET ${current})
      get_target_property(aliased ${current} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
      endif()
      get_target_property(type ${current} TYPE)
      set(deps "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND deps ${direct})
        endif()
      endif()
      get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND deps ${iface})
      endif()
      foreach(d IN LISTS deps)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
        if(NOT d MATCHES "^\\$<")
          list(APPEND queue ${d})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(trivalon_check_logic_libraries)
  get_property(libs GLOBAL PROPERTY TRIVALON_LOGIC_LIBRARIES)
  foreach(lib IN LISTS libs)
    _trivalon_link_closure(${lib} closure)
    foreach(item IN LISTS closure)
      if(item MATCHES "Widgets|PrintSupport|Charts|_forms$")
        message(FATAL_ERROR "Logic library ${lib} links ${item}; move window code into a *_form.cpp or *_ui.cpp file.")
      endif()
    endforeach()
  endforeach()
endfunction()

# trivalon_test_suite(<subsystem> DEPS <targets...>)
# One GoogleTest executable per subsystem from tests/<subsystem>/*_test.cpp.
function(trivalon_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_helpers.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${test_sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} trivalon_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TRIVALON_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TRIVALON_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels ${name})
  if(ARG_LABELS)
    list(APPEND labels ${ARG_LABELS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
