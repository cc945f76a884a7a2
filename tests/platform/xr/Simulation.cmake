# Tests of the simulated world, device motion, session, pose driver and the world trackables.
tessel_add_test(NAME xr_world_tests LABEL xr
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedWorldTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceMotionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARSessionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPlaneManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARRaycastManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPointCloudManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XRSimulationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VisualizerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OcclusionTest.cpp
  LIBS tessel_platform)
target_include_directories(xr_world_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(xr_world_tests PRIVATE TESSEL_XR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
