# The shared tracking fixture (a stepped engine on a simulated phone in the living room,
# the built-in catalog, the rig built) for both tracking test executables.
add_library(tessel_tracking_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/TrackingWorld.cpp)
# tessel_test_support comes with every test executable (first in its link line); naming it
# here too would repeat the whole-archive module libraries after it.
target_link_libraries(tessel_tracking_test_support PUBLIC Tessel.Core.Runtime GTest::gtest tessel_builtin_catalog_path)
target_include_directories(tessel_tracking_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(tessel_tracking_test_support PUBLIC
  TESSEL_LIVING_ROOM_WORLD="${PROJECT_SOURCE_DIR}/samples/worlds/living-room.json")

# Factory, world tracking, placements, gyro and fixed modes in the living room.
tessel_add_test(NAME tracking_world_tests LABEL tracking
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ARAlgorithmFactoryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WorldTrackingAlgorithmTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FocusPlacementTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TapToPlacementTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GyroFixedAlgorithmTests.cpp
  LIBS tessel_tracking_test_support Tessel.Core.Runtime Networking.Runtime SQLModule.Runtime tessel_platform)
# The script module whose focus handler notes each reticle report.
tessel_add_csharp_module(NAME TrackingFocus.dll SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules/TrackingFocus.cs
  REFERENCES Tessel.Api.dll FOR tracking_world_tests)
target_compile_definitions(tracking_world_tests PRIVATE TRACKING_SCRIPT_MODULES_DIR="${CMAKE_CURRENT_BINARY_DIR}")
