# The simulated AR platform: camera feed, camera images, reference libraries, image tracking.
target_sources(tessel_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/XRCpuImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARCameraManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARCameraBackground.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RuntimeReferenceImageLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARTrackedImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARTrackedImageManager.cpp
)
