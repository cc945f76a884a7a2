# The simulated AR platform: world, device motion, sensor, session and the world trackable managers.
target_sources(tessel_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/XRTypes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XRSubsystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedWorld.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceMotion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SensorDepth.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XRSimulation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedCameraSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARSessionOrigin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrackedPoseDriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARInputManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPlane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPlaneManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPointCloud.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPointCloudManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARRaycastManager.cpp
)
target_sources(tessel_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ARPlaneMeshVisualizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARPointCloudVisualizer.cpp
)
