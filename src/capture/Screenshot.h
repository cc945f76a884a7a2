#pragma once
// RecordCapture::Runtime::Screenshot: still captures of the running experience (with or
// without the interface overlay), stamped with the watermark, written as JPEG (quality 75)
// to the app's private folder or to the shared album, and copies of finished files into the
// album, each album write followed by one media-scan request (NativeAlbumManager).
//
// Paths: albumPath is the persistent data path cut before its first "Android" followed by
// "DCIM" (the persistent path itself + "/DCIM" when it has no "Android"); sandboxPath is the
// persistent data path. Both are fixed from the current device at the first GetScreenShot().
// File names: prefix + year, month, day, hour, minute, second in decimal without padding
// ("shot" at 2024-03-05 09:07:02 gives shot202435972). An existing file is never replaced:
// a taken name gets "_2", "_3", ... before the extension. A prefix with a path separator,
// ".." or a NUL byte is refused with an error log and nothing is written.
// SaveFileToAlbum copies only JPEG, PNG and MP4 files (by extension, any case) that lie
// inside the persistent data folder; anything else is refused with an error log.
// Main thread only; needs a current device.
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Result.h"
#include "platform/engine/Routine.h"
#include "platform/render/Texture.h"

namespace RecordCapture::Runtime {

class Screenshot {
public:
    enum class SavingFileType { image = 0, video = 1 };

    static constexpr int JPEG_QUALITY = 75;
    static constexpr size_t COPY_BUFFER_BYTES = 12582912;  // 12 MiB
    static constexpr const char* STORAGE_PERMISSION = "android.permission.WRITE_EXTERNAL_STORAGE";

    static Screenshot& GetScreenShot();

    std::string albumPath;
    std::string sandboxPath;
    // The local date and time file names are made from (the system's; tests fix it).
    std::function<std::tm()> LocalTime;

    // Waits for the end of the frame, captures, saves to the sandbox and calls _callback with
    // the path (empty when it could not be written) and the image, which the callback owns.
    engine::Routine ScreenshotRoutine(bool _hasUI,
                                      std::function<void(const std::string&, std::unique_ptr<render::Texture>)> _callback);
    // With the interface: the screen as presented (RGBA32). Without: the main camera alone,
    // rendered into an offscreen target (RGB24). Stamped when a watermark is set. The caller
    // owns the image. NullReferenceError when there is no main camera.
    std::unique_ptr<render::Texture> GetScreenshot(bool _hasUI);

    // None without the storage permission, for a refused prefix or when writing fails.
    std::optional<std::string> SaveToAlbum(const std::string& _prefix, render::Texture* _tex, bool _needToDestroy);
    // The album file's path, or none when the source or prefix is refused or copying fails.
    std::optional<std::string> SaveFileToAlbum(const std::string& _sourcePath, const std::string& _prefix);
    // Copies through one 12 MiB buffer; both files are closed on every path. On failure the
    // source is never deleted.
    engine::Result<void> CopyFileToAssignPath(const std::string& _sourcePath, const std::string& _targetPath,
                                              bool _deleteSource);
    std::optional<std::string> SaveToSandbox(render::Texture* _tex);

    std::string GetAlbumFile(const std::string& _prefix, SavingFileType _type);
    std::string GetSandboxFile(const std::string& _prefix, SavingFileType _type);
    // Creates _directory as needed; empty (and an error log) for a refused prefix.
    std::string GetFilePath(const std::string& _directory, const std::string& _prefix, SavingFileType _type);

    // prefix + date and time without padding.
    static std::string FormatFileName(const std::string& _prefix, const std::tm& _time);
    static bool IsSafePrefix(const std::string& _prefix);

private:
    Screenshot();
    std::optional<std::string> WriteJpeg(const std::string& _directory, const std::string& _prefix,
                                         const render::Texture& _tex);
};

} // namespace RecordCapture::Runtime
