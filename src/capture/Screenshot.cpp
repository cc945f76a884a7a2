/*
 * Takes a still of the screen or the main camera, stamps it and stores it, or copies a finished
 * media file into the album. Both image saves meet in WriteJpeg, which encodes first, then takes a
 * free name from GetFilePath and hands the bytes to an exclusive create. SaveFileToAlbum shares
 * the naming step but streams the source through CopyFileToAssignPath. The folder paths and the
 * clock live in one shared instance built by the first GetScreenShot, so a current device must be
 * set before that call. Album saves end with a media scan of the new path.
 */
#include "capture/Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "capture/NativeAlbumManager.h"
#include "capture/WatermarkManager.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/ScreenCapture.h"
#include "platform/render/Screen.h"

namespace fs = std::filesystem;

namespace RecordCapture::Runtime {

namespace {

std::tm SystemLocalTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string Lower(std::string _text) {
    // The cast matters: std::tolower is undefined for a negative char, which any non-ASCII byte of
    // a path can be.
    for (char& c : _text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return _text;
}

// True when _path lies inside _folder once both are resolved (symbolic links, "..").
bool IsInside(const fs::path& _path, const fs::path& _folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(_path, error);
    if (error) return false;
    const fs::path folder = fs::weakly_canonical(_folder, error);
    if (error) return false;
    // Compares path components, not characters, so "/data/app2/x.jpg" is not taken as inside
    // "/data/app". The folder must be used up completely for a match, and the folder itself does
    // not count as inside.
    auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && path != folder;
}

// Writes a new file; never opens one that exists ("x": exclusive create).
engine::Result<void> WriteNewFile(const std::string& _path, const std::vector<uint8_t>& _bytes) {
    // The "x" covers the gap between GetFilePath's check and this open: if the name was taken
    // meanwhile, the open fails and the other file stays intact.
    std::FILE* file = std::fopen(_path.c_str(), "wbx");
    if (!file) return engine::Result<void>::Failure(_path + ": " + std::strerror(errno));
    const bool written = std::fwrite(_bytes.data(), 1, _bytes.size(), file) == _bytes.size();
    // fclose flushes what is still buffered, so a full disk may show only here. It runs after a
    // short write too, so the file is closed either way.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // Leaves no truncated image behind under a name that looks finished.
        std::remove(_path.c_str());
        return engine::Result<void>::Failure(_path + ": the file could not be written");
    }
    return engine::Result<void>::Success();
}

} // namespace

Screenshot& Screenshot::GetScreenShot() {
    static Screenshot instance;
    return instance;
}

// When no device is set the constructor throws, the static in GetScreenShot stays unbuilt, and a
// later call tries again.
Screenshot::Screenshot() : LocalTime(SystemLocalTime) {
    const device::Device* phone = device::Device::Current();
    if (!phone) throw engine::PreconditionError("Screenshot::GetScreenShot needs a current device (device::Device::SetCurrent)");
    sandboxPath = phone->PersistentDataPath();
    const size_t android = sandboxPath.find("Android");
    // The cut keeps the slash before "Android", so no separator is added:
    // "/storage/emulated/0/Android/data/app/files" gives "/storage/emulated/0/DCIM".
    albumPath = android == std::string::npos ? sandboxPath + "/DCIM" : sandboxPath.substr(0, android) + "DCIM";
}

std::string Screenshot::FormatFileName(const std::string& _prefix, const std::tm& _time) {
    // std::tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3. Without
    // padding, different times can give the same digits: 11 January and 1 November 2024 both start
    // 2024111. GetFilePath's suffix keeps such files apart.
    return _prefix + std::to_string(_time.tm_year + 1900) + std::to_string(_time.tm_mon + 1) +
           std::to_string(_time.tm_mday) + std::to_string(_time.tm_hour) + std::to_string(_time.tm_min) +
           std::to_string(_time.tm_sec);
}

bool Screenshot::IsSafePrefix(const std::string& _prefix) {
    // The explicit length 3 keeps the NUL in the search set; without it the string would end after
    // the backslash.
    return _prefix.find_first_of(std::string("/\\\0", 3)) == std::string::npos && _prefix.find("..") == std::string::npos;
}

std::string Screenshot::GetFilePath(const std::string& _directory, const std::string& _prefix, SavingFileType _type) {
    if (!IsSafePrefix(_prefix)) {
        engine::Log::Error("Screenshot: file-name prefix refused (path separator or \"..\"): " + _prefix);
        return {};
    }
    const std::string name = FormatFileName(_prefix, LocalTime());
    const std::string extension = _type == SavingFileType::video ? ".mp4" : ".jpg";
    // Does nothing when the directory exists; this overload throws if it cannot be created.
    fs::create_directories(_directory);
    std::string path = _directory + "/" + name + extension;
    // symlink_status does not follow links, so a dangling link also counts as a taken name. With
    // shot1.jpg and shot1_2.jpg present, the result is shot1_3.jpg.
    for (int n = 2; fs::exists(fs::symlink_status(path)); ++n)
        path = _directory + "/" + name + "_" + std::to_string(n) + extension;
    return path;
}

std::string Screenshot::GetAlbumFile(const std::string& _prefix, SavingFileType _type) {
    return GetFilePath(albumPath, _prefix, _type);
}

std::string Screenshot::GetSandboxFile(const std::string& _prefix, SavingFileType _type) {
    return GetFilePath(sandboxPath, _prefix, _type);
}

std::unique_ptr<render::Texture> Screenshot::GetScreenshot(bool _hasUI) {
    engine::RequireMainThread("Screenshot::GetScreenshot");
    std::unique_ptr<render::Texture> image;
    if (_hasUI) {
        image = render::ScreenCapture::CaptureScreenshotAsTexture();
    } else {
        render::Camera* camera = render::Camera::GetMain();
        if (!camera) throw engine::NullReferenceError("Screenshot::GetScreenshot: there is no main camera");
        const int width = render::Screen::Width(), height = render::Screen::Height();
        auto target = render::RenderTarget::Create(width, height, 0);
        camera->TargetTexture = target.get();
        camera->Render();
        // ReadPixels names no source; it reads the active target, so this must come after Render
        // and before the read.
        render::RenderTarget::SetActive(target.get());
        image = render::Texture::Create(width, height, render::TextureFormat::RGB24, false);
        image->SetName("Screenshot");
        image->ReadPixels({0, 0, width, height}, 0, 0, false);
        image->Apply();
        // Camera and active target are detached before Destroy, so neither keeps pointing at a
        // target that is gone.
        camera->TargetTexture = nullptr;
        render::RenderTarget::SetActive(nullptr);
        target->Destroy();
    }
    WatermarkManager::AddWatermark(image.get());
    return image;
}

// The callback is taken by value because the routine outlives the call that started it. A failed
// save still delivers the image, with an empty path; without a callback the image is freed when
// the routine ends.
engine::Routine Screenshot::ScreenshotRoutine(bool _hasUI,
                                              std::function<void(const std::string&, std::unique_ptr<render::Texture>)> _callback) {
    co_await engine::EndOfFrame{};
    std::unique_ptr<render::Texture> image = GetScreenshot(_hasUI);
    const std::string path = SaveToSandbox(image.get()).value_or(std::string());
    if (_callback) _callback(path, std::move(image));
}

std::optional<std::string> Screenshot::WriteJpeg(const std::string& _directory, const std::string& _prefix,
                                                 const render::Texture& _tex) {
    auto jpeg = render::ImageCodec::EncodeJpeg(_tex, JPEG_QUALITY);
    if (!jpeg) {
        engine::Log::Error("Screenshot: " + jpeg.Error());
        return std::nullopt;
    }
    const std::string path = GetFilePath(_directory, _prefix, SavingFileType::image);
    // GetFilePath has already logged the refusal.
    if (path.empty()) return std::nullopt;
    if (auto written = WriteNewFile(path, jpeg.Value()); !written) {
        engine::Log::Error("Screenshot: " + written.Error());
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> Screenshot::SaveToSandbox(render::Texture* _tex) {
    engine::RequireMainThread("Screenshot::SaveToSandbox");
    if (!_tex) throw engine::NullReferenceError("Screenshot::SaveToSandbox: no image");
    return WriteJpeg(sandboxPath, "shot", *_tex);
}

std::optional<std::string> Screenshot::SaveToAlbum(const std::string& _prefix, render::Texture* _tex, bool _needToDestroy) {
    engine::RequireMainThread("Screenshot::SaveToAlbum");
    device::Device* phone = device::Device::Current();
    // Tested before the image, so without the permission even a null image gives none instead of
    // an exception.
    if (!phone || !phone->GetPermissions().HasUserAuthorizedPermission(STORAGE_PERMISSION))
        return std::nullopt;
    if (!_tex) throw engine::NullReferenceError("Screenshot::SaveToAlbum: no image");
    std::optional<std::string> path = WriteJpeg(albumPath, _prefix, *_tex);
    if (!path) return std::nullopt;
    // Reached only after a successful write; on failure the caller still has a usable image,
    // whatever _needToDestroy says.
    if (_needToDestroy) _tex->Destroy();
    NativeAlbumManager::getInstance().RefreshAlbum(*path);
    return path;
}

std::optional<std::string> Screenshot::SaveFileToAlbum(const std::string& _sourcePath, const std::string& _prefix) {
    engine::RequireMainThread("Screenshot::SaveFileToAlbum");
    // Only the app's own captures and recordings may go to the shared album: a script must
    // not be able to publish the app's private settings or anything outside its folder.
    const std::string extension = Lower(fs::path(_sourcePath).extension().string());
    const bool mediaFile = extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".mp4";
    std::error_code error;
    // IsInside resolves links, so a link in the data folder that points outside is refused. A
    // directory named like a media file fails the last test, which reports errors as false instead
    // of throwing.
    if (!mediaFile || !IsInside(_sourcePath, sandboxPath) || !fs::is_regular_file(_sourcePath, error)) {
        engine::Log::Error("SaveFileToAlbum: source refused (only JPEG, PNG and MP4 files in the app's data folder): " +
                           _sourcePath);
        return std::nullopt;
    }
    const bool video = _sourcePath.size() >= 3 && _sourcePath.compare(_sourcePath.size() - 3, 3, "mp4") == 0;
    const std::string target = GetFilePath(albumPath, _prefix, video ? SavingFileType::video : SavingFileType::image);
    if (target.empty()) return std::nullopt;
    if (auto copied = CopyFileToAssignPath(_sourcePath, target, false); !copied) {
        engine::Log::Error("SaveFileToAlbum: " + copied.Error());
        return std::nullopt;
    }
    NativeAlbumManager::getInstance().RefreshAlbum(target);
    return target;
}

engine::Result<void> Screenshot::CopyFileToAssignPath(const std::string& _sourcePath, const std::string& _targetPath,
                                                      bool _deleteSource) {
    using R = engine::Result<void>;
    struct Closer {
        void operator()(std::FILE* _file) const { std::fclose(_file); }
    };
    std::unique_ptr<std::FILE, Closer> source(std::fopen(_sourcePath.c_str(), "rb"));
    // The source is opened first, so a missing one fails before "wb" creates or empties the
    // target.
    if (!source) return R::Failure(_sourcePath + ": " + std::strerror(errno));
    std::unique_ptr<std::FILE, Closer> target(std::fopen(_targetPath.c_str(), "wb"));
    if (!target) return R::Failure(_targetPath + ": " + std::strerror(errno));
    std::vector<char> buffer(COPY_BUFFER_BYTES);
    for (;;) {
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), source.get());
        // Zero means end of file or a read error; ferror below tells them apart. A 30 MiB file
        // takes reads of 12, 12 and 6 MiB, then this one.
        if (read == 0) break;
        if (std::fwrite(buffer.data(), 1, read, target.get()) != read)
            return R::Failure(_targetPath + ": the copy could not be written");
    }
    if (std::ferror(source.get())) return R::Failure(_sourcePath + ": the file could not be read");
    source.reset();
    // release() takes the file from the Closer, so it is closed once and the result of the final
    // flush can be checked.
    if (std::fclose(target.release()) != 0) return R::Failure(_targetPath + ": the copy could not be written");
    std::error_code error;
    // Runs only once the copy is complete; a failed removal is ignored and the copy still counts
    // as a success.
    if (_deleteSource && fs::exists(_sourcePath, error)) fs::remove(_sourcePath, error);
    return R::Success();
}

} // namespace RecordCapture::Runtime
