/*
 * Builds the simulated phone from its parts and publishes one instance to the program. Create
 * makes the folders, opens the store inside them, fills in a default opener and bridge, and passes
 * all of it to the constructor, which rejects null parts. SetCurrent and Current share an atomic
 * pointer that owns nothing; the creator keeps the Device alive.
 */
#include "platform/device/Device.h"

#include <atomic>

#include "platform/device/DesktopBridge.h"
#include "platform/device/RecordingUrlOpener.h"
#include "platform/engine/Errors.h"

namespace device {
namespace {
std::atomic<Device*> currentDevice{nullptr};

// Throws from within the initializer list, so no Device ever exists with a null part.
template <class T>
std::unique_ptr<T> Required(std::unique_ptr<T> _part, const char* _name) {
    if (!_part) throw engine::PreconditionError(std::string("device::Device needs a ") + _name);
    return _part;
}
} // namespace

engine::Result<std::unique_ptr<Device>> Device::Create(DeviceSetup _setup) {
    using R = engine::Result<std::unique_ptr<Device>>;
    auto root = DataRoot::Create(_setup.Profile.ApplicationIdentifier, _setup.DataRootFolder);
    if (!root) return R::Failure(root.Error());
    // Needs the root first, because the store's file lies in a folder that DataRoot::Create has
    // just made.
    auto store = KeyValueStore::Open(root->KeyValueStorePath());
    if (!store) return R::Failure(store.Error());
    if (!_setup.Opener) _setup.Opener = std::make_unique<RecordingUrlOpener>();
    if (!_setup.Bridge) _setup.Bridge = std::make_unique<DesktopBridge>();
    return R::Success(std::make_unique<Device>(std::move(_setup.Profile), std::move(root).Value(),
                                               std::move(store).Value(), std::move(_setup.Scheduler),
                                               std::move(_setup.Opener), std::move(_setup.Bridge)));
}

// Permissions and reachability read the member profile, not the moved-from parameter, so profile
// must stay declared before them.
Device::Device(DeviceProfile _profile, DataRoot _dataRoot, std::unique_ptr<KeyValueStore> _store,
               Permissions::Scheduler _scheduler, std::unique_ptr<UrlOpener> _opener,
               std::unique_ptr<PlatformBridge> _bridge)
    : profile(std::move(_profile)),
      dataRoot(std::move(_dataRoot)),
      store(Required(std::move(_store), "key/value store")),
      permissions(profile, std::move(_scheduler)),
      opener(Required(std::move(_opener), "URL opener")),
      bridge(Required(std::move(_bridge), "platform bridge")),
      reachability(profile.InternetReachability) {}

Device::~Device() {
    Device* self = this;
    // Clears the pointer only if it still names this object; a Device installed later stays
    // current.
    currentDevice.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Device* Device::Current() { return currentDevice.load(std::memory_order_acquire); }
void Device::SetCurrent(Device* _device) { currentDevice.store(_device, std::memory_order_release); }

bool Device::OpenURL(std::string_view _url) { return opener->Open(_url); }

void Device::Quit(int _exitCode) {
    // Set before the handler runs, so it already sees the request and the exit code.
    quitRequested = true;
    quitExitCode = _exitCode;
    if (quitHandler) quitHandler(_exitCode);
}

} // namespace device
