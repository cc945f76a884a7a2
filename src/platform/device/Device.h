#pragma once
// device::Device: the application and device facts and actions of one program — the
// simulated phone. It owns the profile, the data root, the key/value store, the
// permissions, the URL opener and the platform bridge. The program's assembly code makes
// one (Create, or the constructor with parts it built), installs it with SetCurrent, and
// uninstalls it (or destroys it: a current Device clears Current on destruction) before
// it goes. Threading: main thread; Current() may be read from any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/DataRoot.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/KeyValueStore.h"
#include "platform/device/PlatformBridge.h"
#include "platform/device/Permissions.h"
#include "platform/device/UrlOpener.h"
#include "platform/engine/Result.h"

namespace device {

struct DeviceSetup {
    DeviceProfile Profile;                  // the default phone unless the program loads one
    std::filesystem::path DataRootFolder;   // empty: the DataRoot rules choose
    Permissions::Scheduler Scheduler;       // required: the engine's timers
    std::unique_ptr<UrlOpener> Opener;      // null: a RecordingUrlOpener
    std::unique_ptr<PlatformBridge> Bridge; // null: a DesktopBridge that records only
};

class Device {
public:
    // Creates the data root for the profile's package and opens the store in it.
    static engine::Result<std::unique_ptr<Device>> Create(DeviceSetup _setup);

    // Every part is required (PreconditionError when one is null or the scheduler is empty).
    Device(DeviceProfile _profile, DataRoot _dataRoot, std::unique_ptr<KeyValueStore> _store,
           Permissions::Scheduler _scheduler, std::unique_ptr<UrlOpener> _opener,
           std::unique_ptr<PlatformBridge> _bridge);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    static Device* Current();
    static void SetCurrent(Device* _device);

    const DeviceProfile& GetProfile() const { return profile; }
    const DataRoot& GetDataRoot() const { return dataRoot; }
    KeyValueStore& GetStore() { return *store; }
    Permissions& GetPermissions() { return permissions; }
    UrlOpener& GetUrlOpener() { return *opener; }
    PlatformBridge& GetBridge() { return *bridge; }

    RuntimePlatform Platform() const { return profile.Platform; }
    std::string_view PlatformName() const { return ToString(profile.Platform); }
    const std::string& SystemLanguage() const { return profile.SystemLanguage; }
    const std::string& Identifier() const { return profile.ApplicationIdentifier; }
    const std::string& VersionName() const { return profile.VersionName; }
    const std::string& DeviceUniqueIdentifier() const { return profile.DeviceUniqueIdentifier; }
    std::string PersistentDataPath() const { return dataRoot.PersistentDataPath().string(); }
    std::string TemporaryCachePath() const { return dataRoot.CachePath().string(); }
    bool Supports(std::string_view _capability) const { return profile.Supports(_capability); }

    NetworkReachability InternetReachability() const { return reachability; }
    // Tests and the window's controls take the network away and back.
    void SetInternetReachability(NetworkReachability _reachability) { reachability = _reachability; }

    // Through the URL opener; false when it refused or could not hand the URL on.
    bool OpenURL(std::string_view _url);

    // Records the request and calls the quit handler (the program's; none by default).
    // The handler ends the run in its own time; Quit itself returns.
    void Quit(int _exitCode = 0);
    void SetQuitHandler(std::function<void(int _exitCode)> _handler) { quitHandler = std::move(_handler); }
    bool QuitRequested() const { return quitRequested; }
    int QuitExitCode() const { return quitExitCode; }

private:
    DeviceProfile profile;
    DataRoot dataRoot;
    std::unique_ptr<KeyValueStore> store;
    Permissions permissions;
    std::unique_ptr<UrlOpener> opener;
    std::unique_ptr<PlatformBridge> bridge;
    NetworkReachability reachability;
    std::function<void(int)> quitHandler;
    bool quitRequested = false;
    int quitExitCode = 0;
};

} // namespace device
