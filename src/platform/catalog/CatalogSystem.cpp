/*
 * Finds assets by key in the registered catalogs, fetches and opens the packages that contain
 * them, and counts who holds each loaded asset so that it and its package can go when the last
 * hold is dropped. A keyed load runs from LoadByKey through AcquireAll, OpenPackage, LoadSlot and
 * Grant, which takes the hold before it passes the asset to the caller's sink. Archive reading and
 * catalog parsing run in RunIo jobs, while the maps of packages, assets and instances are changed
 * in the completions and in the public calls. A catalog has to be registered before its keys can
 * be loaded, and an operation that got an asset has to be released to give back its hold.
 */
#include "platform/catalog/CatalogSystem.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/catalog/AssetTypes.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/detail/Io.h"
#include "platform/catalog/detail/PackageFetcher.h"
#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/net/HttpRequest.h"
#include "platform/render/TextureDecode.h"

namespace catalog {

namespace fs = std::filesystem;

namespace detail {

using FileResult = engine::Result<fs::path>;
using PackageDone = std::function<void(LoadedPackage* _package, const std::string& _error)>;

// Carries the result of the opening job to its completion, which moves both parts into a
// LoadedPackage.
struct OpenedArchive {
    std::shared_ptr<PackageArchive> Archive;
    PackageManifest Manifest;
};

// Opens the archive and, if it has a manifest, parses that too. An archive without one still opens
// and keeps a default manifest, but a manifest that cannot be read or parsed fails the whole open.
engine::Result<OpenedArchive> OpenArchive(const fs::path& _file, std::uint64_t _maxEntrySize) {
    using R = engine::Result<OpenedArchive>;
    auto archive = PackageArchive::Open(_file, _maxEntrySize);
    if (!archive) return R::Failure(archive.Error());
    // The archive is shared because LoadSlot's read jobs take their own reference to it next to
    // the package's.
    OpenedArchive opened{std::make_shared<PackageArchive>(std::move(archive).Value()), {}};
    if (opened.Archive->Contains(PackageManifest::FileName)) {
        auto text = opened.Archive->ReadText(PackageManifest::FileName);
        if (!text) return R::Failure(text.Error());
        auto manifest = PackageManifest::Parse(text.Value(), _file.filename().string());
        if (!manifest) return R::Failure(manifest.Error());
        opened.Manifest = std::move(manifest).Value();
    }
    return R::Success(std::move(opened));
}

engine::Result<std::string> ReadWholeFile(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    if (!in) return engine::Result<std::string>::Failure("cannot open '" + _file.string() + "' for reading");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterator loop ends the same way at end of file and on a read error. Without this check a
    // file that broke off halfway would be returned as if it were complete.
    if (in.bad()) return engine::Result<std::string>::Failure("cannot read '" + _file.string() + "'");
    return engine::Result<std::string>::Success(std::move(text));
}

// Prefers what the server said: a response with status 404 and reason Not Found gives "HTTP 404
// Not Found". With no response it uses the request's failure text, or the name of its state if
// that text is empty.
std::string HttpFailure(const http::Request& _request, const http::Response* _response) {
    if (_response)
        return "HTTP " + std::to_string(_response->StatusCode) + (_response->Reason.empty() ? "" : " " + _response->Reason);
    return _request.GetFailureText().empty() ? std::string(http::ToString(_request.GetState())) : _request.GetFailureText();
}

// The state behind CatalogSystem. It is shared so that callbacks which may outlive the system can
// keep a weak pointer and do nothing once the core is gone. Since the methods call
// shared_from_this, it has to be made by make_shared, as the CatalogSystem constructor does.
class CatalogCore : public std::enable_shared_from_this<CatalogCore> {
public:
    // The fetcher gets a function instead of a cache because the folders may be set or changed
    // after construction; asking through GetCache gives it the current one.
    explicit CatalogCore(engine::Engine& _engine)
        : engine(_engine), fetcher(_engine, [this] { return GetCache(); }) {}
    ~CatalogCore();

    std::shared_ptr<DeviceCache> GetCache();

    // Catalogs
    void Register(const std::shared_ptr<ResourceLocator>& _locator);
    std::shared_ptr<ResourceLocator> FindLocator(std::string_view _key, std::string_view _type) const;

    // Packages
    PackageRequest RequestFor(const PackageLocation& _location) const;
    void AcquireAll(std::vector<PackageRequest> _requests, std::function<void(size_t, const FileResult&)> _each,
                    std::function<void(const engine::Result<std::vector<fs::path>>&)> _done);
    void OpenPackage(std::string _name, fs::path _file, bool _trusted, PackageDone _done);
    void MaybeUnload(LoadedPackage* _package);
    void HoldPackage(LoadedPackage* _package, const std::shared_ptr<OperationStateBase>& _holder);
    LoadedPackage* FindPackage(const LoadedPackage* _package) const;

    // Assets
    void LoadByKey(const std::shared_ptr<OperationStateBase>& _holder, std::string _key, std::string _type,
                   std::function<void(Asset*, const std::string&)> _sink);
    void LoadSlot(LoadedPackage* _package, const std::string& _type, const std::string& _path, const std::string& _key,
                  const std::shared_ptr<OperationStateBase>& _holder, std::function<void(Asset*, const std::string&)> _sink);
    void Grant(LoadedPackage* _package, const LoadedPackage::SlotKey& _slot, const std::shared_ptr<OperationStateBase>& _holder,
               const std::function<void(Asset*, const std::string&)>& _sink);
    void DropHold(const std::string& _packageKey, const LoadedPackage::SlotKey& _slot, std::uint32_t _operation);
    void DestroySlot(LoadedPackage* _package, const LoadedPackage::SlotKey& _slot);
    LoadedPackage* PackageOf(const Asset& _asset) const;

    // Instances
    void Track(engine::SceneObject* _instance, const std::shared_ptr<OperationStateBase>& _operation, TemplateAsset* _template);
    bool ReleaseInstance(std::int32_t _id);
    bool ReleaseAsset(std::int32_t _id);

    // Operations that may still be pending; EndPending fails them (shut-down), since their
    // work is dropped then and their awaiting coroutines would otherwise never be freed.
    void Watch(const std::shared_ptr<OperationStateBase>& _operation);
    void EndPending();

    engine::Engine& engine;
    fs::path packagesFolder, temporaryFolder;
    // Copied into the opening job by OpenPackage, so a change affects packages opened later and
    // not those already open.
    std::uint64_t maxEntrySize = PackageArchive::DefaultMaxEntrySize;
    // Null until GetCache first makes it, and again after SetCacheFolders.
    std::shared_ptr<DeviceCache> cache;
    PackageFetcher fetcher;
    // Searched from the front, so the order of registration decides which catalog answers for a
    // key that several of them have.
    std::vector<std::shared_ptr<ResourceLocator>> locators;
    std::map<std::string, std::unique_ptr<LoadedPackage>> packages;  // by file and trust
    // Callers waiting for a package that is being opened, by the same key as packages. An entry
    // exists from the first request until the open ends, and its presence stops a second open of
    // the file.
    std::map<std::string, std::vector<PackageDone>> opening;
    // Leads from an asset's instance id back to its slot. It stores keys instead of pointers, so a
    // lookup after the package was unloaded finds nothing.
    struct AssetHome {
        std::string PackageKey;
        LoadedPackage::SlotKey Slot;
    };
    std::unordered_map<std::int32_t, AssetHome> assets;  // by instance id
    // Owns the operations that hold an asset or a package, by operation id. Slots refer to their
    // holders weakly, so this entry keeps an operation alive when the caller has dropped its
    // handle without releasing it.
    std::unordered_map<std::uint32_t, std::shared_ptr<OperationStateBase>> held;
    // One instance made by InstantiateAsync: the object itself, the operation whose release gives
    // back the hold on the template, and the template that FindInstanceTemplate reports.
    struct Tracked {
        engine::Ref<engine::SceneObject> Instance;
        std::shared_ptr<OperationStateBase> Operation;
        engine::Ref<TemplateAsset> Template;
    };
    std::unordered_map<std::int32_t, Tracked> instances;
    std::unordered_set<std::int32_t> released;  // ids of released instances and unloaded assets
    // Instantiations hold their template too, but a release by the template's id means its
    // loads, never the hold behind an instance.
    std::unordered_set<std::uint32_t> instantiations;
    std::vector<std::weak_ptr<OperationStateBase>> pending;
};

// Adds the operation to the list EndPending works through. Finished and expired entries are swept
// out first, so the list does not grow with the number of loads ever started.
void CatalogCore::Watch(const std::shared_ptr<OperationStateBase>& _operation) {
    std::erase_if(pending, [](const std::weak_ptr<OperationStateBase>& _weak) {
        auto operation = _weak.lock();
        return !operation || operation->IsDone();
    });
    pending.push_back(_operation);
}

void CatalogCore::EndPending() {
    // Failing one may start others (a catch that retries): loop until none is left.
    while (!pending.empty()) {
        // The list is taken out before the loop because Abort can run code that calls Watch, and
        // adding to the vector being iterated would invalidate the iterators. Operations added
        // that way are handled by the next round of the outer loop.
        auto ending = std::move(pending);
        pending.clear();
        for (auto& weak : ending)
            if (auto operation = weak.lock(); operation && !operation->IsDone()) operation->Abort("the catalog system was shut down");
    }
}

// Reports operations that were never released, then drops what is loaded. The release callbacks no
// longer find the core at this point, as their weak pointers have expired, so nothing re-enters
// the maps while they are emptied.
CatalogCore::~CatalogCore() {
    if (!held.empty()) {
        std::string list;
        size_t shown = 0;
        for (const auto& [id, operation] : held) {
            // Ten descriptions are listed at most. With 12 held operations the eleventh pass adds
            // ", ..." and stops, while the count in the message still says 12.
            if (shown++ == 10) {
                list += ", ...";
                break;
            }
            list += (list.empty() ? "" : ", ") + operation->GetDescription();
        }
        engine::Log::Warning("catalog: " + std::to_string(held.size()) +
                             " operation(s) still held at shut-down, never released: " + list);
    }
    // Cleared by hand for the order: held is declared after packages and would otherwise be
    // destroyed before it. This way instances and packages are gone while the held operations
    // still exist.
    instances.clear();
    packages.clear();
}

// Makes the cache on first use. Folders given to SetCacheFolders win; otherwise they come from the
// current device. With neither, the result is null and nothing is stored, so a later call tries
// again.
std::shared_ptr<DeviceCache> CatalogCore::GetCache() {
    if (cache) return cache;
    if (packagesFolder.empty()) {
        device::Device* current = device::Device::Current();
        if (!current) return nullptr;
        packagesFolder = current->GetDataRoot().PackageCachePath();
        temporaryFolder = current->GetDataRoot().TemporaryPath();
    }
    cache = std::make_shared<DeviceCache>(packagesFolder, temporaryFolder);
    return cache;
}

// A catalog with an id that is already registered replaces the old one in its place, so loading it
// again does not change its rank in FindLocator. A new id goes to the end.
void CatalogCore::Register(const std::shared_ptr<ResourceLocator>& _locator) {
    for (auto& existing : locators)
        if (existing->GetId() == _locator->GetId()) {
            existing = _locator;
            return;
        }
    locators.push_back(_locator);
}

// Returns the first registered locator that can locate the key, or null. The download methods call
// it with an empty type because they are given only a key.
std::shared_ptr<ResourceLocator> CatalogCore::FindLocator(std::string_view _key, std::string_view _type) const {
    for (const auto& locator : locators)
        if (locator->Locate(_key, _type)) return locator;
    return nullptr;
}

// Copies what the fetcher needs out of the catalog entry, so the request does not depend on the
// locator afterwards. The label is the name the package goes by in messages.
PackageRequest CatalogCore::RequestFor(const PackageLocation& _location) const {
    PackageRequest request;
    request.Address = _location.Address;
    request.IsLocal = _location.IsLocal;
    request.Hash = _location.Entry->Hash;
    request.Expected.Size = _location.Entry->Size;
    request.Expected.Crc32 = _location.Entry->Crc32;
    request.Expected.Sha256 = _location.Entry->Sha256;
    request.Expected.Label = "package '" + _location.Entry->Name + "'";
    return request;
}

// Fetches all requests and calls _done once, after the last of them has ended. A failure does not
// cut the others short; the first error is the one reported. _each, which may be empty, is told of
// every single result, failures included.
void CatalogCore::AcquireAll(std::vector<PackageRequest> _requests, std::function<void(size_t, const FileResult&)> _each,
                             std::function<void(const engine::Result<std::vector<fs::path>>&)> _done) {
    using R = engine::Result<std::vector<fs::path>>;
    struct Join {
        size_t Left;
        std::vector<fs::path> Files;
        std::string Error;
    };
    // Without requests no callback would ever bring the count to zero, so _done has to be called
    // here.
    if (_requests.empty()) return _done(R::Success({}));
    // The count starts at the full number before the first Acquire. If the first of three files is
    // delivered during the call, Left goes from 3 to 2 and _done still waits for the other two.
    auto join = std::make_shared<Join>(Join{_requests.size(), std::vector<fs::path>(_requests.size()), {}});
    for (size_t i = 0; i < _requests.size(); ++i) {
        fetcher.Acquire(_requests[i], [join, i, _each, _done](const FileResult& _file) {
            if (_each) _each(i, _file);
            if (!_file) {
                if (join->Error.empty()) join->Error = _file.Error();
            } else {
                // Stored by request index and not by arrival, because LoadByKey relies on the
                // order and opens the last file.
                join->Files[i] = _file.Value();
            }
            if (--join->Left == 0) _done(join->Error.empty() ? R::Success(std::move(join->Files)) : R::Failure(join->Error));
        });
    }
}

// Gives _done the open package for the file, or null and an error. Callers that ask while the file
// is being opened join the first one's wait, and the name given by the first caller is the one the
// package keeps. No hold is taken here: a waiter that wants to keep the package must take one
// inside its callback.
void CatalogCore::OpenPackage(std::string _name, fs::path _file, bool _trusted, PackageDone _done) {
    // Trust is part of the key, so one file opened both ways gives two packages. For "a.pkg" the
    // keys are "a.pkg#trusted" and "a.pkg#untrusted", and an untrusted load never gets the trusted
    // package.
    const std::string key = _file.string() + (_trusted ? "#trusted" : "#untrusted");
    if (auto found = packages.find(key); found != packages.end()) return _done(found->second.get(), {});
    auto [waiting, first] = opening.try_emplace(key);
    waiting->second.push_back(std::move(_done));
    if (!first) return;
    RunIo<engine::Result<OpenedArchive>>(
        engine, shared_from_this(), [_file, limit = maxEntrySize] { return OpenArchive(_file, limit); },
        [this, key, name = std::move(_name), _file, _trusted](engine::Result<OpenedArchive>& _opened) {
            // The waiters are taken out and the entry erased before any of them runs. After a
            // failure, a waiter that asks for the same file again then starts a new open instead
            // of joining a list nobody will serve.
            auto waiters = std::move(opening[key]);
            opening.erase(key);
            if (!_opened) {
                for (auto& waiter : waiters) waiter(nullptr, _opened.Error());
                return;
            }
            auto package = std::make_unique<LoadedPackage>(name, _file, _trusted, std::move(_opened.Value().Archive),
                                                           std::move(_opened.Value().Manifest));
            package->registryKey = key;
            // The owning pointer moves into the map before the waiters run, so that a nested
            // OpenPackage for the same key finds the package at once.
            LoadedPackage* raw = package.get();
            packages.emplace(key, std::move(package));
            // Pinned while the waiters run: one of them may release its hold before the next
            // waiter has taken the package.
            ++raw->packageHolds;
            for (auto& waiter : waiters) waiter(raw, {});
            --raw->packageHolds;
            MaybeUnload(raw);
        });
}

// Tells whether a package is still loaded. The argument is compared as an address and never
// dereferenced, so a caller may pass a pointer kept from an earlier load.
LoadedPackage* CatalogCore::FindPackage(const LoadedPackage* _package) const {
    for (const auto& [key, package] : packages)
        if (package.get() == _package) return package.get();
    return nullptr;
}

// Erasing the map entry destroys the package, so the pointer must not be used after this call
// unless something still holds the package. Null is accepted.
void CatalogCore::MaybeUnload(LoadedPackage* _package) {
    if (!_package || !_package->IsUnused()) return;
    packages.erase(_package->registryKey);
}

// Keeps the whole package loaded until _holder is released, as the single-package loads need;
// loads of one asset count on its slot instead.
void CatalogCore::HoldPackage(LoadedPackage* _package, const std::shared_ptr<OperationStateBase>& _holder) {
    ++_package->packageHolds;
    held[_holder->GetId()] = _holder;
    std::weak_ptr<CatalogCore> weak = shared_from_this();
    // The callback carries the registry key and not the pointer, and holds the core weakly. A
    // release that comes after the package or the core has gone then has nothing to touch.
    _holder->AddOnRelease([weak, key = _package->registryKey, id = _holder->GetId()] {
        auto core = weak.lock();
        if (!core) return;
        core->held.erase(id);
        auto found = core->packages.find(key);
        if (found == core->packages.end()) return;
        --found->second->packageHolds;
        core->MaybeUnload(found->second.get());
    });
}

// Loads an asset through the catalogs: finds the entry, fetches its package together with the
// dependencies, opens the package and loads the slot. A failure at any step ends in _sink with
// null and the message.
void CatalogCore::LoadByKey(const std::shared_ptr<OperationStateBase>& _holder, std::string _key, std::string _type,
                            std::function<void(Asset*, const std::string&)> _sink) {
    std::shared_ptr<ResourceLocator> locator = FindLocator(_key, _type);
    if (!locator) return _sink(nullptr, "no registered catalog has the key '" + _key + "' of type '" + _type + "'");
    const AssetEntry* entry = locator->Find(_key, _type);
    std::vector<PackageRequest> requests;
    // The closure has to list the asset's own package last, because the file at the back is the
    // one opened below. The dependencies are fetched but not opened here.
    for (const PackageLocation* location : locator->PackageClosure(entry->Package)) requests.push_back(RequestFor(*location));
    AcquireAll(std::move(requests), {},
               [this, locator, entry, holder = _holder, key = std::move(_key), type = std::move(_type),
                sink = std::move(_sink)](const engine::Result<std::vector<fs::path>>& _files) {
                   if (!_files) return sink(nullptr, _files.Error());
                   OpenPackage(entry->Package, _files->back(), locator->IsTrusted(),
                               [this, entry, holder, key, type, sink](LoadedPackage* _package, const std::string& _error) {
                                   if (!_package) return sink(nullptr, _error);
                                   LoadSlot(_package, type, entry->Path, key, holder, sink);
                               });
               });
}

// Loads one entry of an open package, or shares a load that is done or under way. A slot is a type
// and a path, so two keys that name the same entry with the same type get the same asset, while
// another type for that path is loaded separately.
void CatalogCore::LoadSlot(LoadedPackage* _package, const std::string& _type, const std::string& _path, const std::string& _key,
                           const std::shared_ptr<OperationStateBase>& _holder,
                           std::function<void(Asset*, const std::string&)> _sink) {
    // Type and path are checked before the slot is looked up, because slots[slotKey] creates an
    // entry. A failing request would otherwise leave an empty slot in the package.
    const AssetTypeInfo* found = AssetTypes::Find(_type);
    if (!found) {
        _sink(nullptr, "no loader is registered for the asset type '" + _type + "'");
        return MaybeUnload(_package);
    }
    if (!_package->Contains(_path)) {
        _sink(nullptr, "package '" + _package->GetName() + "' has no entry '" + _path + "'");
        return MaybeUnload(_package);
    }
    LoadedPackage::SlotKey slotKey{_type, _path};
    LoadedPackage::Slot& slot = _package->slots[slotKey];
    if (slot.Loaded) return Grant(_package, slotKey, _holder, _sink);
    // Has to be read before this request joins the list. An empty list means no load is running,
    // so this caller starts it; later callers find a waiter there and return.
    const bool first = slot.Waiting.empty();
    slot.Waiting.push_back([this, _package, slotKey, _holder, _sink](const std::string* _error) {
        if (_error) return _sink(nullptr, *_error);
        Grant(_package, slotKey, _holder, _sink);
    });
    if (!first) return;

    // Copied because the jobs run after this call has returned. The input is shared for the same
    // reason: the worker puts the bytes into it and the completion may read them.
    AssetTypeInfo info = *found;
    auto input = std::make_shared<AssetLoadInput>();
    input->Origin = AssetOrigin{_key, _type, _package->GetName(), _path, _package->IsTrusted()};
    input->Archive = _package->archive.get();
    input->MaxTextureSize = render::DeviceMaxTextureSize();
    // The read job holds its own reference, so the archive stays open for the read even if the
    // package lets go of it.
    auto archive = _package->archive;
    using Loaded = engine::Result<std::unique_ptr<Asset>>;
    RunIo<Loaded>(
        engine, shared_from_this(),
        [archive, input, info]() -> Loaded {
            auto bytes = archive->Read(input->Origin.Path);
            if (!bytes) return Loaded::Failure(bytes.Error());
            input->Bytes = std::move(bytes).Value();
            // For a type that loads on the main thread the worker only reads the bytes. The null
            // result is a success marker, and the completion calls Load itself.
            if (info.MainThread) return Loaded::Success(nullptr);
            return info.Load(*input);
        },
        [this, _package, slotKey, input, info](Loaded& _loaded) {
            std::string error;
            std::unique_ptr<Asset> asset;
            if (!_loaded) {
                error = _loaded.Error();
            } else if (info.MainThread) {
                // A loader that throws is treated like one that returns an error. If the exception
                // left this completion, the waiters would never be answered.
                try {
                    auto made = info.Load(*input);
                    if (made) asset = std::move(made).Value();
                    else error = made.Error();
                } catch (const std::exception& e) {
                    error = e.what();
                }
            } else {
                asset = std::move(_loaded).Value();
            }
            if (!error.empty() || !asset) {
                // A loader may report success and still return no asset. That counts as a failure
                // here, since the code below uses the asset's instance id.
                if (error.empty()) error = "the loader of type '" + info.Name + "' made no asset";
                error = "cannot load '" + input->Origin.Path + "' from package '" + _package->GetName() + "': " + error;
            }
            auto& slot = _package->slots[slotKey];
            auto waiters = std::move(slot.Waiting);
            slot.Waiting.clear();
            if (!error.empty()) {
                // The slot goes before the waiters hear of the error, so one that retries inside
                // its callback finds no stale slot and starts a fresh load. The error text is a
                // local and stays valid after the erase.
                _package->slots.erase(slotKey);
                for (auto& waiter : waiters) waiter(&error);
                return MaybeUnload(_package);
            }
            // Entered before the waiters run, so that a waiter can already release the asset by
            // its id or resolve references from it.
            assets[asset->GetInstanceID()] = AssetHome{_package->registryKey, slotKey};
            slot.Loaded = std::move(asset);
            // Pinned while the waiters run: a callback that releases its handle at once must
            // not destroy the asset under the waiters after it.
            ++slot.Holds;
            for (auto& waiter : waiters) waiter(nullptr);
            // Takes the pin off again. With one waiter that keeps its handle, Holds goes 1, 2 and
            // back to 1, and the asset stays. If that waiter releases at once it goes 1, 2, 1, 0,
            // and the slot is destroyed here.
            auto again = _package->slots.find(slotKey);
            if (again != _package->slots.end() && --again->second.Holds == 0 && again->second.Waiting.empty())
                DestroySlot(_package, slotKey);
        });
}

// Records _holder as a user of a loaded slot and then hands over the asset. The slot must exist
// and be loaded, as at() throws for an unknown key.
void CatalogCore::Grant(LoadedPackage* _package, const LoadedPackage::SlotKey& _slotKey,
                        const std::shared_ptr<OperationStateBase>& _holder,
                        const std::function<void(Asset*, const std::string&)>& _sink) {
    LoadedPackage::Slot& slot = _package->slots.at(_slotKey);
    Asset* asset = slot.Loaded.get();
    if (_holder->IsReleased()) {
        // Released while loading: the operation ends without a result and holds nothing; the
        // caller destroys the asset if nobody else holds it.
        _sink(asset, {});
        return;
    }
    ++slot.Holds;
    slot.Holders.push_back(_holder);
    held[_holder->GetId()] = _holder;
    std::weak_ptr<CatalogCore> weak = shared_from_this();
    // Registered before the sink runs, because the sink may release the operation itself.
    // InstantiateAsync does so when it cannot make the instance, and the hold just taken is then
    // returned through DropHold.
    _holder->AddOnRelease([weak, key = _package->registryKey, _slotKey, id = _holder->GetId()] {
        if (auto core = weak.lock()) core->DropHold(key, _slotKey, id);
    });
    _sink(asset, {});
}

// Undoes one Grant when its operation is released. A package or slot that has already gone is not
// an error, but the id is taken out of held and instantiations in either case.
void CatalogCore::DropHold(const std::string& _packageKey, const LoadedPackage::SlotKey& _slotKey, std::uint32_t _operation) {
    held.erase(_operation);
    instantiations.erase(_operation);
    auto package = packages.find(_packageKey);
    if (package == packages.end()) return;
    auto slot = package->second->slots.find(_slotKey);
    if (slot == package->second->slots.end()) return;
    auto& holders = slot->second.Holders;
    // Also sweeps out holders that have expired. The list serves to find a load to release by
    // asset id, while Holds alone decides how long the asset lives.
    std::erase_if(holders, [&](const std::weak_ptr<OperationStateBase>& _h) {
        auto h = _h.lock();
        return !h || h->GetId() == _operation;
    });
    if (--slot->second.Holds <= 0 && slot->second.Waiting.empty()) DestroySlot(package->second.get(), _slotKey);
}

// Removes a slot with its asset and unloads the package if that left it unused. The caller must
// not use _package afterwards unless it has a hold of its own.
void CatalogCore::DestroySlot(LoadedPackage* _package, const LoadedPackage::SlotKey& _slotKey) {
    auto slot = _package->slots.find(_slotKey);
    if (slot == _package->slots.end()) return;
    if (slot->second.Loaded) {
        // The id is read while the asset still exists. Moving it from assets to released lets a
        // second release by that id be reported instead of passing as an unknown object.
        assets.erase(slot->second.Loaded->GetInstanceID());
        released.insert(slot->second.Loaded->GetInstanceID());
    }
    _package->slots.erase(slot);
    MaybeUnload(_package);
}

// Finds the package an asset came from, or null if the asset is not loaded by this core.
LoadedPackage* CatalogCore::PackageOf(const Asset& _asset) const {
    auto home = assets.find(_asset.GetInstanceID());
    if (home == assets.end()) return nullptr;
    auto package = packages.find(home->second.PackageKey);
    return package == packages.end() ? nullptr : package->second.get();
}

// Makes the instance releasable by its id. It adds a second release callback next to the one from
// Grant, so releasing the operation both returns the hold on the template and forgets the
// instance.
void CatalogCore::Track(engine::SceneObject* _instance, const std::shared_ptr<OperationStateBase>& _operation,
                        TemplateAsset* _template) {
    const std::int32_t id = _instance->GetInstanceID();
    instances[id] = Tracked{engine::Ref<engine::SceneObject>(_instance), _operation, engine::Ref<TemplateAsset>(_template)};
    std::weak_ptr<CatalogCore> weak = shared_from_this();
    _operation->AddOnRelease([weak, id] {
        if (auto core = weak.lock()) {
            core->instances.erase(id);
            core->released.insert(id);
        }
    });
}

// Destroys the object and releases its operation. An unknown id returns false, and is logged as a
// double release if it was known before.
bool CatalogCore::ReleaseInstance(std::int32_t _id) {
    auto found = instances.find(_id);
    if (found == instances.end()) {
        if (released.count(_id)) engine::Log::Error("catalog: the instance " + std::to_string(_id) + " was released twice");
        return false;
    }
    // A share of its own is needed because Release runs the callbacks that erase this entry of
    // instances and the one in held. Without it the operation could be destroyed in the middle of
    // its own release.
    std::shared_ptr<OperationStateBase> operation = found->second.Operation;
    // The object may have been destroyed by other code already. The operation is released all the
    // same, or the template would stay loaded.
    if (engine::SceneObject* instance = found->second.Instance.Get()) engine::Destroy(instance);
    operation->Release();
    return true;
}

// Releases one load of the asset, not all of them: with two loads the first call ends the newer
// one and the asset stays loaded for the other. Returns false if instantiations are all that still
// hold it.
bool CatalogCore::ReleaseAsset(std::int32_t _id) {
    auto home = assets.find(_id);
    if (home == assets.end()) return false;
    auto package = packages.find(home->second.PackageKey);
    if (package == packages.end()) return false;
    auto slot = package->second->slots.find(home->second.Slot);
    if (slot == package->second->slots.end()) return false;
    // The most recent load that still holds the asset.
    for (auto it = slot->second.Holders.rbegin(); it != slot->second.Holders.rend(); ++it)
        if (auto holder = it->lock(); holder && !holder->IsReleased() && !instantiations.count(holder->GetId())) {
            // Release leads to DropHold, which changes Holders and may destroy the slot. The
            // iterator is then invalid, so the loop has to end here.
            holder->Release();
            return true;
        }
    return false;
}

} // namespace detail

// ---- CatalogSystem ----

CatalogSystem::CatalogSystem(engine::Engine& _engine) : core(std::make_shared<detail::CatalogCore>(_engine)) {}

// Ends the pending operations while the core still exists, since their callbacks may need it. The
// core itself lives on for as long as someone else shares it.
CatalogSystem::~CatalogSystem() { core->EndPending(); }

CatalogSystem& CatalogSystem::Current() { return engine::Engine::Current().GetSubsystem<CatalogSystem>(); }

// Both folders are required together. Dropping the cache makes the next GetCache build one on the
// new folders, while code that already has the old cache keeps it.
void CatalogSystem::SetCacheFolders(fs::path _packages, fs::path _temporary) {
    engine::RequireMainThread("catalog::CatalogSystem::SetCacheFolders");
    if (_packages.empty() || _temporary.empty())
        throw engine::PreconditionError("catalog::CatalogSystem::SetCacheFolders needs both folders");
    core->packagesFolder = std::move(_packages);
    core->temporaryFolder = std::move(_temporary);
    core->cache.reset();
}

std::shared_ptr<DeviceCache> CatalogSystem::GetDeviceCache() { return core->GetCache(); }

void CatalogSystem::SetMaxEntrySize(std::uint64_t _bytes) {
    engine::RequireMainThread("catalog::CatalogSystem::SetMaxEntrySize");
    core->maxEntrySize = _bytes;
}

std::string CatalogSystem::Describe(std::string_view _what, std::string_view _type, std::string_view _name) {
    return std::string(_what) + " " + std::string(_type) + " '" + std::string(_name) + "'";
}

// Loads a catalog from an http address, a file URL or a plain path and registers it. All the ways
// end in finish, so a catalog becomes visible to FindLocator before the operation succeeds, and
// one that fails is not registered.
OperationHandle<std::shared_ptr<ResourceLocator>> CatalogSystem::LoadContentCatalogAsync(std::string _url) {
    engine::RequireMainThread("catalog::CatalogSystem::LoadContentCatalogAsync");
    using State = detail::OperationState<std::shared_ptr<ResourceLocator>>;
    auto state = std::make_shared<State>("LoadContentCatalog '" + _url + "'");
    OperationHandle<std::shared_ptr<ResourceLocator>> handle(state);
    std::weak_ptr<detail::CatalogCore> weak = core;
    // Parsed on a worker; made into a locator on the main thread (the trust rule reads the settings).
    auto finish = [weak, state](const std::string& _location, engine::Result<CatalogDocument>& _document) {
        auto core = weak.lock();
        if (!core) return;
        if (!_document) return state->Fail(_document.Error());
        auto locator = ResourceLocator::Create(_location, std::move(_document).Value());
        if (!locator) return state->Fail(locator.Error());
        core->Register(locator.Value());
        state->Succeed(locator.Value());
    };
    using Parsed = engine::Result<CatalogDocument>;
    if (IsHttpUrl(_url)) {
        auto request = http::Request::Create(
            http::Method::Get, _url, [weak, state, finish, url = _url](http::Request& _request, const http::Response* _response) {
                auto core = weak.lock();
                if (!core) return;
                // A response alone is not success: the request must have finished and the status
                // must be a success status, so an error page is never parsed as a catalog.
                if (_request.GetState() != http::State::Finished || !_response || !_response->IsSuccess())
                    return state->Fail("catalog '" + url + "' could not be loaded: " + detail::HttpFailure(_request, _response));
                // Copied because the parse runs on a worker after this callback has returned.
                auto body = std::make_shared<std::string>(_response->Body);
                detail::RunIo<Parsed>(
                    core->engine, core, [body, url] { return CatalogDocument::Parse(*body, url); },
                    [finish, url](Parsed& _parsed) { finish(url, _parsed); });
            });
        // An exception from Send becomes a failed operation, so the caller has one place to look
        // for errors.
        try {
            request->Send();
        } catch (const std::exception& e) {
            state->Fail("catalog '" + _url + "' could not be loaded: " + e.what());
        }
        return handle;
    }
    std::string path = _url.rfind("file://", 0) == 0 ? _url.substr(7) : _url;
    detail::RunIo<Parsed>(
        core->engine, core,
        [path]() -> Parsed {
            auto text = detail::ReadWholeFile(path);
            if (!text) return Parsed::Failure("catalog '" + path + "' could not be loaded: " + text.Error());
            return CatalogDocument::Parse(text.Value(), path);
        },
        [finish, path](Parsed& _parsed) { finish(path, _parsed); });
    return handle;
}

// The blocking counterpart for a local file: it reads, parses and registers before it returns. Any
// failure is returned with its message and leaves the registered catalogs as they were.
engine::Result<std::shared_ptr<ResourceLocator>> CatalogSystem::AddLocalCatalog(const fs::path& _file) {
    engine::RequireMainThread("catalog::CatalogSystem::AddLocalCatalog");
    using R = engine::Result<std::shared_ptr<ResourceLocator>>;
    auto text = detail::ReadWholeFile(_file);
    if (!text) return R::Failure("catalog '" + _file.string() + "' could not be loaded: " + text.Error());
    auto document = CatalogDocument::Parse(text.Value(), _file.string());
    if (!document) return R::Failure(document.Error());
    auto locator = ResourceLocator::Create(_file.string(), std::move(document).Value());
    if (!locator) return R::Failure(locator.Error());
    core->Register(locator.Value());
    return locator;
}

const std::vector<std::shared_ptr<ResourceLocator>>& CatalogSystem::GetResourceLocators() const { return core->locators; }

std::shared_ptr<ResourceLocator> CatalogSystem::FindLocator(std::string_view _key, std::string_view _type) const {
    return core->FindLocator(_key, _type);
}

// Looks for this very locator object, not its id. One that was replaced by a newer catalog with
// the same id is no longer in the list and gives false. Packages already loaded through it stay
// loaded.
bool CatalogSystem::RemoveResourceLocator(const std::shared_ptr<ResourceLocator>& _locator) {
    engine::RequireMainThread("catalog::CatalogSystem::RemoveResourceLocator");
    auto& list = core->locators;
    auto found = std::find(list.begin(), list.end(), _locator);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

void CatalogSystem::ClearResourceLocators() { core->locators.clear(); }

// Adds up the catalog sizes of the packages the key needs that are not available yet. With
// packages of 300, 200 and 50 bytes and the first one available, the result is 250. No download is
// started, and the operation is complete when the handle is returned.
OperationHandle<std::int64_t> CatalogSystem::GetDownloadSizeAsync(std::string _key) {
    engine::RequireMainThread("catalog::CatalogSystem::GetDownloadSizeAsync");
    auto state = std::make_shared<detail::OperationState<std::int64_t>>("GetDownloadSize '" + _key + "'");
    auto locator = core->FindLocator(_key, {});
    if (!locator) {
        state->Fail("no registered catalog has the key '" + _key + "'");
    } else {
        std::int64_t missing = 0;
        for (const PackageLocation* location : locator->PackagesFor(_key))
            if (!core->fetcher.IsAvailable(core->RequestFor(*location))) missing += static_cast<std::int64_t>(location->Entry->Size);
        state->Succeed(missing);
    }
    return OperationHandle<std::int64_t>(state);
}

// Fetches the packages for a key without opening them or taking holds, so a later load finds the
// files. An unknown key fails, and if nothing is missing the operation succeeds before the method
// returns.
OperationHandle<void> CatalogSystem::DownloadDependenciesAsync(std::string _key, bool _autoReleaseHandle) {
    engine::RequireMainThread("catalog::CatalogSystem::DownloadDependenciesAsync");
    auto state = std::make_shared<detail::OperationState<void>>("DownloadDependencies '" + _key + "'");
    OperationHandle<void> handle(state);
    core->Watch(state);
    // The common ending of all paths. The result is set before the automatic release, so code
    // waiting for the operation gets it first.
    auto end = [state, _autoReleaseHandle](const std::string* _error) {
        if (_error) state->Fail(*_error);
        else state->Succeed();
        // Fail or Succeed may already have led the caller to release the operation, which must not
        // happen twice.
        if (_autoReleaseHandle && !state->IsReleased()) state->Release();
    };
    auto locator = core->FindLocator(_key, {});
    if (!locator) {
        std::string error = "no registered catalog has the key '" + _key + "'";
        end(&error);
        return handle;
    }
    std::vector<detail::PackageRequest> missing;
    for (const PackageLocation* location : locator->PackagesFor(_key)) {
        auto request = core->RequestFor(*location);
        if (!core->fetcher.IsAvailable(request)) missing.push_back(std::move(request));
    }
    if (missing.empty()) {
        end(nullptr);
        return handle;
    }
    struct Progress {
        std::vector<detail::PackageRequest> Requests;
        std::vector<bool> Done;
        std::uint64_t Total = 0;
    };
    // Keeps its own copy of the requests, because the list itself is moved into AcquireAll below
    // while the progress function goes on asking about them.
    auto progress = std::make_shared<Progress>();
    progress->Requests = missing;
    progress->Done.assign(missing.size(), false);
    for (const auto& request : missing) progress->Total += request.Expected.Size;
    std::weak_ptr<detail::CatalogCore> weak = core;
    state->SetProgress([weak, progress]() -> float {
        auto core = weak.lock();
        if (!core || progress->Total == 0) return 0.0f;
        std::uint64_t received = 0;
        for (size_t i = 0; i < progress->Requests.size(); ++i) {
            std::uint64_t size = progress->Requests[i].Expected.Size;
            // A finished package counts with its full size. A running one is capped at its catalog
            // size, so the fraction cannot pass 1. With sizes 100 and 300, the first done and 150
            // bytes of the second received, the result is 250 / 400 = 0.625.
            received += progress->Done[i] ? size : std::min(size, core->fetcher.ReceivedBytes(progress->Requests[i]));
        }
        return static_cast<float>(static_cast<double>(received) / static_cast<double>(progress->Total));
    });
    // The per-file callback marks a package as done when it failed too, so the progress moves on
    // while the remaining files are fetched. The error itself is reported at the end.
    core->AcquireAll(
        std::move(missing), [progress](size_t _index, const detail::FileResult&) { progress->Done[_index] = true; },
        [end](const engine::Result<std::vector<fs::path>>& _files) {
            if (_files) end(nullptr);
            else end(&_files.Error());
        });
    return handle;
}

// The handle may be complete on return: an unknown key fails during the call. On success the
// operation keeps the asset loaded until it is released.
OperationHandle<engine::Ref<Asset>> CatalogSystem::LoadAssetAsync(std::string _key, std::string _type) {
    auto state = std::make_shared<detail::OperationState<engine::Ref<Asset>>>(Describe("LoadAsset", _type, _key));
    StartAssetLoad(state, Source::Key, std::move(_key), std::move(_type), nullptr, [state](Asset* _asset, const std::string& _error) {
        if (!_asset) return state->Fail(_error);
        state->Succeed(engine::Ref<Asset>(_asset));
    });
    return OperationHandle<engine::Ref<Asset>>(state);
}

// Decides where a reference found in an asset leads. If it is a path to an entry of the same
// package, that entry wins; otherwise the text is taken unchanged as a catalog key. Throws if the
// asset is not held, even for an empty reference.
AssetReference CatalogSystem::ResolveReference(const Asset& _from, const engine::AssetKey& _reference) const {
    LoadedPackage* package = core->PackageOf(_from);
    if (!package)
        throw engine::PreconditionError("catalog::CatalogSystem::ResolveReference: '" + _from.GetKey() +
                                        "' is not an asset the catalog system holds");
    if (_reference.IsEmpty()) return {};
    // A text that cannot be normalised as a path is not an error here and falls through to the
    // catalog key.
    auto path = PackageArchive::NormalisePath(_reference.Key);
    if (path && package->Contains(path.Value())) return {AssetReference::Kind::PackagePath, path.Value()};
    return {AssetReference::Kind::CatalogKey, _reference.Key};
}

// The common start of asset loads. _context depends on _source: the referring Asset for Reference,
// the LoadedPackage for Package, and unused for Key. Problems with the name go to _sink, while a
// referring asset or package that is no longer loaded throws.
void CatalogSystem::StartAssetLoad(const std::shared_ptr<detail::OperationStateBase>& _state, Source _source, std::string _name,
                                   std::string _type, const void* _context, AssetSink _sink) {
    engine::RequireMainThread("catalog::CatalogSystem::LoadAssetAsync");
    core->Watch(_state);
    switch (_source) {
    case Source::Key:
        return core->LoadByKey(_state, std::move(_name), std::move(_type), std::move(_sink));
    case Source::Reference: {
        const Asset& from = *static_cast<const Asset*>(_context);
        AssetReference reference = ResolveReference(from, engine::AssetKey{_name});
        if (reference.Target == AssetReference::Kind::None) return _sink(nullptr, "the asset reference is empty");
        if (reference.Target == AssetReference::Kind::CatalogKey)
            return core->LoadByKey(_state, std::move(reference.Value), std::move(_type), std::move(_sink));
        // PackageOf cannot be null here, since ResolveReference has just thrown if it was.
        return core->LoadSlot(core->PackageOf(from), _type, reference.Value, reference.Value, _state, std::move(_sink));
    }
    case Source::Package: {
        // The pointer may be out of date, so it is looked up among the loaded packages before
        // anything reads through it.
        LoadedPackage* package = core->FindPackage(static_cast<const LoadedPackage*>(_context));
        if (!package)
            throw engine::PreconditionError("catalog::CatalogSystem::LoadPackageAssetAsync: the package is not loaded "
                                            "(its package-load handle was released)");
        auto path = package->ResolveName(_name, _type);
        if (!path)
            return _sink(nullptr, "package '" + package->GetName() + "' has no asset '" + _name + "' of type '" + _type + "'");
        return core->LoadSlot(package, _type, *path, _name, _state, std::move(_sink));
    }
    }
}

// Loads a template by key and makes an instance from it. The operation holds the template for as
// long as the instance needs it. With _trackHandle the instance can be released by its id; without
// it, releasing the handle is the way to give the template back.
OperationHandle<engine::Ref<engine::SceneObject>> CatalogSystem::InstantiateAsync(std::string _key, engine::Transform* _parent,
                                                                                  bool _instantiateInWorldSpace, bool _trackHandle) {
    using Result = engine::Ref<engine::SceneObject>;
    auto state = std::make_shared<detail::OperationState<Result>>(Describe("Instantiate", TemplateAsset::TypeName, _key));
    std::weak_ptr<detail::CatalogCore> weak = core;
    engine::Ref<engine::Transform> parent(_parent);
    // A weak check later cannot tell a parent that was destroyed from one that was never given, so
    // this is remembered now.
    const bool hadParent = _parent != nullptr;
    // Has to be set before the load starts, because a template that is already loaded might
    // complete during the call. From then on ReleaseAsset skips this operation.
    core->instantiations.insert(state->GetId());
    StartAssetLoad(state, Source::Key, std::move(_key), std::string(TemplateAsset::TypeName), nullptr,
                   [state, weak, parent, hadParent, _instantiateInWorldSpace, _trackHandle](Asset* _asset, const std::string& _error) {
                       if (!_asset) {
                           // A failed load took no hold, so DropHold will not run for it and the
                           // id has to be removed here.
                           if (auto core = weak.lock()) core->instantiations.erase(state->GetId());
                           return state->Fail(_error);
                       }
                       // The handle was released during the load. Grant took no hold in that case,
                       // so no instance may be made from the template.
                       if (state->IsReleased()) return state->Succeed(Result());
                       auto* asset = dynamic_cast<TemplateAsset*>(_asset);
                       if (!asset || (hadParent && !parent)) {
                           state->Fail(asset ? "the parent was destroyed before the instance could be made"
                                             : "the template loader made an asset of another class");
                           // Here the load itself worked and Grant has taken a hold. Failing alone
                           // would keep the template loaded, so the operation is released as well.
                           state->Release();
                           return;
                       }
                       engine::SceneObject* instance = asset->GetTemplate().Instantiate(parent.Get());
                       if (_instantiateInWorldSpace && hadParent) {
                           engine::Transform* transform = instance->GetTransform();
                           // The instance's local values are applied as its world pose. With an
                           // unrotated parent at x = 5 and a template at x = 1, the instance would
                           // stand at world x = 6, and this moves it to 1.
                           transform->SetPositionAndRotation(transform->GetLocalPosition(), transform->GetLocalRotation());
                       }
                       // Tracked before Succeed, so code that runs on completion can already
                       // release the instance by its id.
                       if (_trackHandle)
                           if (auto core = weak.lock()) core->Track(instance, state, asset);
                       state->Succeed(Result(instance));
                   });
    return OperationHandle<Result>(state);
}

// Walks from the object up through its parents, so any part of an instance leads to its template.
// The nearest tracked instance wins when one is placed under another. Returns null if none is
// found, as for instances made without tracking.
const TemplateAsset* CatalogSystem::FindInstanceTemplate(const engine::SceneObject& _object) const {
    for (engine::Transform* at = _object.GetTransform(); at; at = at->GetParent()) {
        auto found = core->instances.find(at->GetSceneObject()->GetInstanceID());
        if (found != core->instances.end()) return found->second.Template.Get();
    }
    return nullptr;
}

namespace {

// Opens a package for a single-package load and completes _state with it (held by _state);
// a load released meanwhile gets nothing and the package may close again.
void OpenSinglePackage(const std::shared_ptr<detail::CatalogCore>& _core,
                       const std::shared_ptr<detail::OperationState<LoadedPackage*>>& _state, std::string _name,
                       fs::path _file) {
    std::weak_ptr<detail::CatalogCore> weak = _core;
    // Packages opened by file or address are always untrusted, unlike catalog loads, which take
    // the trust of their locator.
    _core->OpenPackage(std::move(_name), std::move(_file), false,
                       [weak, state = _state](LoadedPackage* _package, const std::string& _error) {
                           auto core = weak.lock();
                           if (!core) return;
                           if (!_package) return state->Fail(_error);
                           if (state->IsReleased()) {
                               state->Succeed(nullptr);
                               // No hold was taken, so the package may be unused. OpenPackage
                               // still pins it while this callback runs and checks again
                               // afterwards.
                               return core->MaybeUnload(_package);
                           }
                           // The hold comes before Succeed. If the completion code releases the
                           // handle at once, that release then finds a hold to give back.
                           core->HoldPackage(_package, state);
                           state->Succeed(_package);
                       });
}

} // namespace

// Opens a package file directly, without a catalog. A _crc32 of zero means that no checksum is
// compared; with any other value the file is opened only after its checksum has matched.
OperationHandle<LoadedPackage*> CatalogSystem::LoadPackageFromFileAsync(fs::path _file, std::uint32_t _crc32) {
    engine::RequireMainThread("catalog::CatalogSystem::LoadPackageFromFileAsync");
    auto state = std::make_shared<detail::OperationState<LoadedPackage*>>("LoadPackage '" + _file.string() + "'");
    OperationHandle<LoadedPackage*> handle(state);
    core->Watch(state);
    std::error_code error;
    // The path is part of the key in OpenPackage, so different spellings must agree:
    // "packs/../a.pkg" and "a.pkg" become the same absolute path and share one package.
    fs::path file = fs::absolute(_file, error).lexically_normal();
    std::weak_ptr<detail::CatalogCore> weak = core;
    auto open = [weak, state, file]() {
        auto core = weak.lock();
        if (!core) return;
        OpenSinglePackage(core, state, file.filename().string(), file);
    };
    if (_crc32 == 0) {
        open();
        return handle;
    }
    using Sums = engine::Result<FileChecksums>;
    detail::RunIo<Sums>(core->engine, core, [file] { return ChecksumFile(file); }, [state, open, file, _crc32](Sums& _sums) {
        if (!_sums) return state->Fail("package '" + file.string() + "': " + _sums.Error());
        if (_sums->Crc32 != _crc32) {
            // The text takes 45 characters with both numbers at eight digits, so it fits with its
            // terminator.
            char text[64];
            std::snprintf(text, sizeof text, "its CRC-32 is 0x%08x, expected 0x%08x", _sums->Crc32, _crc32);
            return state->Fail("package '" + file.string() + "' failed its CRC check (" + text + ")");
        }
        open();
    });
    return handle;
}

// Fetches a package by address and opens it. _hash128 is passed on as the hash of the request, and
// an address that is not http or https fails without a fetch.
OperationHandle<LoadedPackage*> CatalogSystem::LoadPackageFromUrlAsync(std::string _url, std::string _hash128) {
    engine::RequireMainThread("catalog::CatalogSystem::LoadPackageFromUrlAsync");
    auto state = std::make_shared<detail::OperationState<LoadedPackage*>>("LoadPackage '" + _url + "'");
    OperationHandle<LoadedPackage*> handle(state);
    core->Watch(state);
    if (!IsHttpUrl(_url)) {
        state->Fail("package '" + _url + "': not an http or https URL");
        return handle;
    }
    detail::PackageRequest request;
    request.Address = _url;
    request.Hash = _hash128;
    request.Expected.Label = "package '" + _url + "'";
    // Cuts the query and fragment first, as they may contain slashes, then keeps what follows the
    // last slash: "packs/castle.pkg?v=a/b" gives "castle.pkg". Without a slash, rfind returns
    // npos, which plus one is zero, so the whole text is kept.
    std::string name = _url.substr(0, _url.find_first_of("?#"));
    name = name.substr(name.rfind('/') + 1);
    std::weak_ptr<detail::CatalogCore> weak = core;
    core->fetcher.Acquire(request, [weak, state, name](const detail::FileResult& _file) {
        auto core = weak.lock();
        if (!core) return;
        if (!_file) return state->Fail(_file.Error());
        OpenSinglePackage(core, state, name, _file.Value());
    });
    return handle;
}

// Takes the id of an instance or an asset. An instance is destroyed, while an asset loses one
// load. Returns false if nothing was released, and logs an error if the id belonged to something
// released before.
bool CatalogSystem::Release(std::int32_t _instanceId) {
    engine::RequireMainThread("catalog::CatalogSystem::Release");
    if (core->instances.count(_instanceId)) return core->ReleaseInstance(_instanceId);
    if (core->assets.count(_instanceId)) return core->ReleaseAsset(_instanceId);
    if (core->released.count(_instanceId))
        engine::Log::Error("catalog: the object " + std::to_string(_instanceId) + " was released twice");
    return false;
}

bool CatalogSystem::ReleaseInstance(std::int32_t _instanceId) {
    engine::RequireMainThread("catalog::CatalogSystem::ReleaseInstance");
    return core->ReleaseInstance(_instanceId);
}

bool CatalogSystem::ReleaseInstance(engine::SceneObject* _instance) {
    if (!_instance) throw engine::PreconditionError("catalog::CatalogSystem::ReleaseInstance needs an instance");
    return ReleaseInstance(_instance->GetInstanceID());
}

// Counts a file opened both trusted and untrusted as two.
size_t CatalogSystem::LoadedPackageCount() const { return core->packages.size(); }

// Names need not be unique among loaded packages. The first in key order is returned, so of one
// file opened both ways the trusted package comes first, as "#trusted" sorts before "#untrusted".
const LoadedPackage* CatalogSystem::FindLoadedPackage(std::string_view _name) const {
    for (const auto& [key, package] : core->packages)
        if (package->GetName() == _name) return package.get();
    return nullptr;
}

// Counts operations that hold an asset or a package. Loads still under way are not included, since
// they enter held when they get their hold.
size_t CatalogSystem::HeldOperationCount() const { return core->held.size(); }
size_t CatalogSystem::TrackedInstanceCount() const { return core->instances.size(); }

} // namespace catalog
