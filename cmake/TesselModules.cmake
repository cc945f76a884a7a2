# Module libraries register component types through static tables, so executables and
# tests link them whole: a type nobody names in code must still be creatable from a template.
function(tessel_link_modules target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# tessel_add_test(NAME name LABEL module SOURCES ... [LIBS ...])
# One GoogleTest executable per call, registered with CTest under the module's label.
function(tessel_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  tessel_link_modules(${T_NAME} ${T_LIBS})
  target_link_libraries(${T_NAME} PRIVATE tessel_test_support GTest::gtest GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL}
    ENVIRONMENT "TESSEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
