# The media recorder: MP4 with H.264 (libx264) and AAC through FFmpeg's libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG_RECORDER REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
target_sources(tessel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Mp4Writer.cpp)
target_link_libraries(tessel_platform PRIVATE PkgConfig::FFMPEG_RECORDER)
