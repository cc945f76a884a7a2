#pragma once
// NativeAlbumManager: asks the phone side to make a new album file visible to the gallery
// (the phone-side class "AlbumManger", method "refreshAlbum", with the current activity),
// through the current device's platform bridge. Main thread; needs a current device.
#include <string>

class NativeAlbumManager {
public:
    static constexpr const char* ANDROID_CLASS = "AlbumManger";
    static constexpr const char* REFRESH_ALBUM = "refreshAlbum";

    static NativeAlbumManager& getInstance();
    void RefreshAlbum(const std::string& _refreshPath);
};
