#pragma once
// device::DataRoot: the simulated phone's storage for one run, laid out under one root
// folder as a phone lays it out (see docs/device.md):
//   <root>/storage/emulated/0/Android/data/<package>/files   persistent data (+ prefs.sqlite)
//   <root>/storage/emulated/0/Android/data/<package>/cache   temporary cache
//       .../cache/packages                                    content package cache
//       .../cache/tmp                                         scratch files (same file system)
//   <root>/storage/emulated/0/DCIM                            shared album
// The root is, in order: the argument, $TESSEL_DATA_ROOT, $XDG_DATA_HOME/tessel,
// ~/.local/share/tessel. Create makes every folder; nothing is ever deleted.
// A plain value holding paths; copy freely.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace device {

class DataRoot {
public:
    // The root folder the rules above choose (absolute); fails when no rule applies.
    static engine::Result<std::filesystem::path> ResolveRoot(const std::filesystem::path& _override = {});

    // Resolves the root and creates the layout for the package. A package name that is not
    // a valid application identifier throws PreconditionError.
    static engine::Result<DataRoot> Create(std::string_view _package, const std::filesystem::path& _override = {});

    const std::filesystem::path& Root() const { return root; }
    const std::string& Package() const { return package; }
    // The engine's persistent data path: the app's private files.
    std::filesystem::path PersistentDataPath() const;
    // The shared photo album, beside the app folders as on a phone.
    std::filesystem::path AlbumPath() const;
    // The engine's temporary cache path.
    std::filesystem::path CachePath() const;
    // Downloaded content packages (the catalog's device cache owns the layout inside).
    std::filesystem::path PackageCachePath() const;
    // Scratch files, e.g. downloads before they are verified and renamed into place.
    std::filesystem::path TemporaryPath() const;
    // The key/value store's SQLite file, inside the persistent data folder.
    std::filesystem::path KeyValueStorePath() const;

private:
    DataRoot(std::filesystem::path _root, std::string _package);
    std::filesystem::path AppFolder() const;
    std::filesystem::path root;
    std::string package;
};

} // namespace device
