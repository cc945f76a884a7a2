# Image tracking, local picture recognition and camera frames in the living room.
tessel_add_test(NAME tracking_images_tests LABEL tracking
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ImageTrackingWorld.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageTrackAlgorithmTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageRecognizeLocalTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AccessingCameraFrameAlgorithmTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LivingRoomRecognitionTests.cpp
  LIBS tessel_tracking_test_support Tessel.Core.Runtime Networking.Runtime SQLModule.Runtime tessel_platform)
# A recording of the living room as the camera, through the entry's picture start.
tessel_add_test(NAME tracking_recorded_video_tests LABEL tracking
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordedVideoTests.cpp
  LIBS tessel_runtime_test_support Tessel.Core.Runtime Networking.Runtime SQLModule.Runtime tessel_platform)
