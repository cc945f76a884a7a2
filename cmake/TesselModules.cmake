# Module libraries register component types through static tables, so executables and
# tests link them whole: a type nobody names in code must still be creatable from a template.
# The override applies wherever the library appears in the link, directly or transitively.
# Module libraries that a listed one links itself (the core runtime links capture and the
# interface framework) are linked whole as well, ahead of tessel_platform: listed after it
# they would pull a second whole copy of the platform into the link line.
function(tessel_link_modules target)
  set(libs)
  set(platform)
  foreach(lib IN ITEMS ${ARGN})
    if(lib STREQUAL "tessel_platform")
      set(platform tessel_platform)
      continue()
    endif()
    list(APPEND libs ${lib})
    if(TARGET ${lib})
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      foreach(dep IN LISTS deps)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(TARGET ${dep} AND NOT dep STREQUAL "tessel_platform")
          get_target_property(type ${dep} TYPE)
          get_target_property(imported ${dep} IMPORTED)
          if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
            # After every listed library that links it (the window and the web views share the
            # GTK pump): one placed before a user would be linked again after it, whole twice.
            list(REMOVE_ITEM libs ${dep})
            list(APPEND libs ${dep})
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  list(APPEND libs ${platform})
  list(REMOVE_DUPLICATES libs)
  foreach(lib IN LISTS libs)
    target_link_libraries(${target} PRIVATE ${lib})
    # Only archives can be linked whole; CMake warns about the override on anything else.
    # A module defined in a directory configured later is not a target yet: module
    # libraries are archives, so it is linked whole as well.
    set(kind STATIC_LIBRARY)
    if(TARGET ${lib})
      get_target_property(kind ${lib} TYPE)
    endif()
    if(kind STREQUAL "STATIC_LIBRARY")
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    endif()
  endforeach()
endfunction()

# tessel_add_test(NAME name LABEL module SOURCES ... [LIBS ...] [DISPLAY])
# One GoogleTest executable per call, registered with CTest under the module's label.
# DISPLAY: the test needs an X display and runs on its own Xvfb (scripts/with-xvfb), without
# GTK's accessibility bridge (nothing listens there, and its bus connection outlives the test).
function(tessel_add_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # The support library first, so each module library lands once in the link line.
  target_link_libraries(${T_NAME} PRIVATE tessel_test_support GTest::gtest GTest::gmock)
  tessel_link_modules(${T_NAME} ${T_LIBS} tessel_platform)
  if(T_DISPLAY)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set(environment "TESSEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${TESSEL_TEST_ENV})  # sanitizer options in build/Sanitize
  if(T_DISPLAY)
    list(APPEND environment "NO_AT_BRIDGE=1")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${environment}")
endfunction()
