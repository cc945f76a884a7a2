target_sources(Tessel.Core.Runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccessingCameraFrameAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageRecognizeLocal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageTrackAlgorithm.cpp
)
# The cloud picture recognizers.
target_sources(Tessel.Core.Runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CloudRecognizeSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageRecognizeBaidu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageRecognizeCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GoogleVisionProductSearchAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GoogleVisionProductSearchTest.cpp
)
