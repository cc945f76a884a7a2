/*
 * Builds whole devices from a profile, a temporary data folder and a hand-stepped scheduler, then
 * checks that the parts work together behind one object. Facts flow from the profile to the
 * device's getters, files land under the data root, and permission answers wait until the
 * scheduler is advanced. The remaining tests cover the process-wide current device, quitting, and
 * the two ways construction can fail: Create returns an error, while the constructor throws.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "platform/device/Device.h"
#include "platform/device/RecordingUrlOpener.h"
#include "platform/engine/Errors.h"

namespace device {
namespace {
namespace fs = std::filesystem;

class DeviceTest : public ::testing::Test {
protected:
    // No URL opener or bridge is set here, yet the tests use both, so they come from the defaults.
    // Devices made by one test share the same data folder.
    engine::Result<std::unique_ptr<Device>> Make(DeviceProfile _profile = {}) {
        DeviceSetup setup;
        setup.Profile = std::move(_profile);
        setup.DataRootFolder = folder.Path() / "data";
        setup.Scheduler = scheduler.Function();
        return Device::Create(std::move(setup));
    }

    testing::TempFolder folder;
    testing::ManualScheduler scheduler;
};

TEST_F(DeviceTest, AnswersTheFactsOfItsProfileAndDataRoot) {
    DeviceProfile profile;
    profile.Platform = RuntimePlatform::IPhonePlayer;
    profile.SystemLanguage = "English";
    profile.ApplicationIdentifier = "com.example.viewer";
    profile.VersionName = "2.3.1";
    profile.InternetReachability = NetworkReachability::ReachableViaCarrierDataNetwork;
    auto made = Make(profile);
    ASSERT_TRUE(made) << made.Error();
    Device& device = *made.Value();

    EXPECT_EQ(device.PlatformName(), "IPhonePlayer");
    EXPECT_EQ(device.SystemLanguage(), "English");
    EXPECT_EQ(device.Identifier(), "com.example.viewer");
    EXPECT_EQ(device.VersionName(), "2.3.1");
    EXPECT_EQ(device.DeviceUniqueIdentifier(), DeviceProfile{}.DeviceUniqueIdentifier);
    // The path follows the Android storage layout even though this profile's platform is
    // IPhonePlayer; only the identifier part varies with the profile here.
    EXPECT_EQ(device.PersistentDataPath(),
              (folder.Path() / "data/storage/emulated/0/Android/data/com.example.viewer/files").string());
    EXPECT_TRUE(device.Supports("planes"));
    EXPECT_FALSE(device.Supports("unknown"));

    EXPECT_EQ(device.InternetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    // Reachability starts from the profile but can be changed while the device runs.
    device.SetInternetReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(device.InternetReachability(), NetworkReachability::NotReachable);

    ASSERT_TRUE(device.GetStore().App().SetString("Language", "en"));
    EXPECT_EQ(device.GetStore().Path(), device.GetDataRoot().KeyValueStorePath());
    EXPECT_TRUE(fs::exists(device.GetDataRoot().KeyValueStorePath()));

    EXPECT_TRUE(device.OpenURL("https://example.com/#/about?lang=en"));
    ASSERT_EQ(device.GetUrlOpener().Requests().size(), 1u);
    device.GetBridge().RefreshAlbum("x.jpg");
    EXPECT_EQ(device.GetBridge().Requests().size(), 1u);

    device.GetPermissions().RequestUserPermission("android.permission.CAMERA");
    // The request is answered through the scheduler, so without this step the permission would
    // still be missing. The grant itself comes from the default profile's answer for the camera.
    scheduler.Advance(0);
    EXPECT_TRUE(device.GetPermissions().HasUserAuthorizedPermission("android.permission.CAMERA"));
}

TEST_F(DeviceTest, CurrentIsClearedWhenTheCurrentDeviceGoes) {
    auto made = Make();
    ASSERT_TRUE(made) << made.Error();
    auto other = Make();
    ASSERT_TRUE(other) << other.Error();

    Device::SetCurrent(made.Value().get());
    EXPECT_EQ(Device::Current(), made.Value().get());
    // Destroying a device must clear the current pointer only if it points to that device;
    // otherwise this line would unset the one still in use.
    other.Value().reset(); // not current: changes nothing
    EXPECT_EQ(Device::Current(), made.Value().get());
    made.Value().reset();
    EXPECT_EQ(Device::Current(), nullptr);
}

TEST_F(DeviceTest, QuitRecordsAndCallsTheProgramsHandler) {
    auto made = Make();
    ASSERT_TRUE(made) << made.Error();
    Device& device = *made.Value();
    device.Quit(); // no handler: only recorded
    EXPECT_TRUE(device.QuitRequested());

    // The starting value of -1 differs from the code passed below, so the check can't pass unless
    // the handler ran.
    int handled = -1;
    device.SetQuitHandler([&](int _code) { handled = _code; });
    device.Quit(3);
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(device.QuitExitCode(), 3);
}

TEST_F(DeviceTest, CreateReportsABrokenStore) {
    const fs::path files = folder.Path() / "data/storage/emulated/0/Android/data/com.ostrel.tessel/files";
    fs::create_directories(files);
    // The junk is placed where a device with the default identifier looks for its store. The
    // folders are created first because a stream doesn't create them.
    std::ofstream(files / "prefs.sqlite") << std::string(4096, '!');
    auto made = Make();
    ASSERT_FALSE(made);
    EXPECT_NE(made.Error().find("is not a key/value store"), std::string::npos) << made.Error();
}

TEST_F(DeviceTest, EveryPartIsRequired) {
    auto root = DataRoot::Create("com.ostrel.tessel", folder.Path() / "data");
    ASSERT_TRUE(root) << root.Error();
    auto store = KeyValueStore::Open(root->KeyValueStorePath());
    ASSERT_TRUE(store) << store.Error();
    // Every argument but the null bridge is valid, which leaves the bridge as the cause of the
    // exception.
    EXPECT_THROW(Device(DeviceProfile{}, root.Value(), std::move(store).Value(), scheduler.Function(),
                        std::make_unique<RecordingUrlOpener>(), nullptr),
                 engine::PreconditionError);
}

} // namespace
} // namespace device
