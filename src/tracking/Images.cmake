target_sources(Tessel.Core.Runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccessingCameraFrameAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageRecognizeLocal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageTrackAlgorithm.cpp
)
