/*
 * Chooses the root folder of the simulated phone's storage, creates the folder tree under it and
 * derives the other paths from it. ResolveRoot picks the first source that is set and makes it
 * absolute; Create checks the package name, resolves the root and makes the folders before handing
 * out a value. The path getters only join names onto root and package and never touch the disk.
 */
#include "platform/device/DataRoot.h"

#include <cstdlib>
#include <system_error>

#include "platform/device/DeviceProfile.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace device {
namespace fs = std::filesystem;

namespace {

// Unset and empty variables both come back as an empty string, so ResolveRoot passes over either
// and tries the next source.
std::string Env(const char* _name) {
    const char* value = std::getenv(_name);
    return value ? std::string(value) : std::string();
}

fs::path StorageFolder(const fs::path& _root) { return _root / "storage" / "emulated" / "0"; }

} // namespace

DataRoot::DataRoot(fs::path _root, std::string _package) : root(std::move(_root)), package(std::move(_package)) {}

engine::Result<fs::path> DataRoot::ResolveRoot(const fs::path& _override) {
    fs::path chosen;
    if (!_override.empty()) {
        chosen = _override;
    } else if (const std::string env = Env("TESSEL_DATA_ROOT"); !env.empty()) {
        chosen = env;
    } else if (const std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
        // The base-directory rules ignore a relative XDG_DATA_HOME.
        chosen = fs::path(xdg) / "tessel";
    } else if (const std::string home = Env("HOME"); !home.empty()) {
        chosen = fs::path(home) / ".local" / "share" / "tessel";
    } else {
        return engine::Result<fs::path>::Failure(
            "data root: no folder given and none of TESSEL_DATA_ROOT, XDG_DATA_HOME, HOME is set");
    }
    std::error_code error;
    // A relative choice is taken from the working directory: ../data chosen in /work becomes
    // /work/../data and then /data. The last step works on the text alone and does not follow
    // symbolic links.
    fs::path absolute = fs::absolute(chosen, error);
    if (error)
        return engine::Result<fs::path>::Failure("data root " + chosen.string() + ": " + error.message());
    return engine::Result<fs::path>::Success(absolute.lexically_normal());
}

engine::Result<DataRoot> DataRoot::Create(std::string_view _package, const fs::path& _override) {
    // The package name becomes a folder name, and this check keeps separators and empty parts such
    // as those in ".." out of it. A bad name throws, while trouble with the folders is returned as
    // a failure.
    if (!IsValidApplicationIdentifier(_package))
        throw engine::PreconditionError("DataRoot::Create: \"" + std::string(_package) +
                                        "\" is not a package name such as \"com.ostrel.tessel\"");
    auto resolved = ResolveRoot(_override);
    if (!resolved) return engine::Result<DataRoot>::Failure(resolved.Error());

    DataRoot dataRoot(std::move(resolved).Value(), std::string(_package));
    // The capture code finds the album by cutting the persistent path at its first
    // "Android"; a root that already contains that word would send photos elsewhere.
    if (dataRoot.root.string().find("Android") != std::string::npos)
        engine::Log::Warning("Data root " + dataRoot.root.string() +
                             " contains \"Android\"; album paths derived from the persistent data path will be wrong");

    // Parents are made along the way, so the app folder and the cache folder need no entry of
    // their own. Folders that already exist are kept, which lets a later run reuse the same root.
    for (const fs::path& folder : {dataRoot.PersistentDataPath(), dataRoot.AlbumPath(), dataRoot.PackageCachePath(),
                                   dataRoot.TemporaryPath()}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error || !fs::is_directory(folder))
            return engine::Result<DataRoot>::Failure("data root: cannot create " + folder.string() + ": " +
                                                     (error ? error.message() : "not a directory"));
    }
    return engine::Result<DataRoot>::Success(std::move(dataRoot));
}

fs::path DataRoot::AppFolder() const { return StorageFolder(root) / "Android" / "data" / package; }
fs::path DataRoot::PersistentDataPath() const { return AppFolder() / "files"; }
fs::path DataRoot::AlbumPath() const { return StorageFolder(root) / "DCIM"; }
fs::path DataRoot::CachePath() const { return AppFolder() / "cache"; }
fs::path DataRoot::PackageCachePath() const { return CachePath() / "packages"; }
fs::path DataRoot::TemporaryPath() const { return CachePath() / "tmp"; }
fs::path DataRoot::KeyValueStorePath() const { return PersistentDataPath() / "prefs.sqlite"; }

} // namespace device
