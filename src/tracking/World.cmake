target_sources(Tessel.Core.Runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ARAlgorithmFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ARObjectPlacedEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FixedAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FocusPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GyroAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InteractionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaneDetectionAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointCloudAlgorithm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TapToPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorldTrackingAlgorithm.cpp
)
