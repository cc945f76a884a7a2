# Touch report of the pointer input, tap gestures, and the built-in AR templates.
tessel_add_test(NAME xr_gestures_tests LABEL xr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gestures/TouchReportTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gestures/ARGestureInteractorTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gestures/BuiltinTemplatesTest.cpp
  LIBS tessel_platform)
target_link_libraries(xr_gestures_tests PRIVATE tessel_builtin_catalog_path)
