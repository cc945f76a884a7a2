# The simulated AR platform: camera feed, camera images, reference libraries, image tracking.
target_sources(tessel_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/XRCpuImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARCameraManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARCameraBackground.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RuntimeReferenceImageLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARTrackedImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ARTrackedImageManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeedCameraSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoFileFeed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/V4L2CameraFeed.cpp
)
# Real cameras through libv4l2 (it converts the device's pixel formats to RGB).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBV4L2 REQUIRED IMPORTED_TARGET libv4l2)
target_link_libraries(tessel_platform PRIVATE PkgConfig::LIBV4L2)
