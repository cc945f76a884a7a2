# Camera feed, camera images, reference libraries and image tracking of the simulated AR platform.
tessel_add_test(NAME xr_camera_tests LABEL xr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XRCpuImageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ARCameraManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ReferenceImageLibraryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ARTrackedImageManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FeedCameraSourceTest.cpp
  LIBS tessel_platform)
target_include_directories(xr_camera_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(xr_camera_tests PRIVATE TESSEL_SOURCE_DIR_FOR_TESTS="${PROJECT_SOURCE_DIR}")
