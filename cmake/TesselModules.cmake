# Module libraries register component types through static tables, so executables and
# tests link them whole: a type nobody names in code must still be creatable from a template.
# The override applies wherever the library appears in the link, directly or transitively.
function(tessel_link_modules target)
  set(libs ${ARGN})
  list(REMOVE_DUPLICATES libs)
  foreach(lib IN LISTS libs)
    target_link_libraries(${target} PRIVATE ${lib})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# tessel_add_test(NAME name LABEL module SOURCES ... [LIBS ...] [XVFB])
# One GoogleTest executable per call, registered with CTest under the module's label.
# XVFB runs it on a display of its own (xvfb-run); such tests take the "xvfb" resource lock,
# since parallel xvfb-run starts can pick the same display number.
function(tessel_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # The support library first, so each module library lands once in the link line.
  target_link_libraries(${T_NAME} PRIVATE tessel_test_support GTest::gtest GTest::gmock)
  tessel_link_modules(${T_NAME} ${T_LIBS} tessel_platform)
  if(T_XVFB)
    find_program(TESSEL_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${T_NAME} COMMAND ${TESSEL_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK xvfb)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set(environment "TESSEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${TESSEL_TEST_ENV})  # sanitizer options in build/Sanitize
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${environment}")
endfunction()
