/*
 * Exercises voice capture and device information on a simulated phone whose time advances only as
 * the engine is stepped. A capture test installs a phone from an edited profile, starts a capture,
 * steps some seconds and stops it, then checks the returned bytes or their absence. Where samples
 * are checked, the bytes are decoded back to floats and compared with a computed sine. DeviceApi
 * is a singleton shared by the tests, so the fixture ends a leftover capture and clears the
 * current device after each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "platform/audio/Microphone.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Codec.h"
#include "services/DeviceApi.h"
#include "support/EngineFixture.h"
#include "support/TestPhone.h"

namespace {

using TesselModule::Runtime::Cores::Common::DeviceApi;

// Voice capture on the simulated phone's tone microphone (440 Hz, amplitude 0.5), stepped time.
class DeviceApiTest : public tessel_test::EngineTest {
protected:
    // This body runs before the members are destroyed, so the capture is stopped and the current
    // device cleared while the phone still exists.
    ~DeviceApiTest() override {
        DeviceApi::GetDeviceApi().StopCaptureVoice();  // the singleton outlives the test
        device::Device::SetCurrent(nullptr);
    }
    // Recording is granted by default. _edit runs afterwards and can override that or any other
    // field, but it must do so here, before the phone is installed from the profile.
    void UsePhone(const std::function<void(device::DeviceProfile&)>& _edit = {}) {
        device::DeviceProfile profile;
        profile.Permissions[DeviceApi::RECORD_AUDIO].Granted = true;
        if (_edit) _edit(profile);
        tessel_test::InstallPhone(phone, engine, profile, dir.Path());
        engine.Step();
    }
    // _index counts samples, not bytes, and must be below size / 4. The shifts build the value the
    // same way on any host, and memcpy reinterprets the bits without breaking aliasing rules: 00
    // 00 80 3F becomes 0x3F800000, which is 1.0.
    static float Sample(const std::vector<uint8_t>& _bytes, size_t _index) {
        const uint32_t bits = uint32_t(_bytes[_index * 4]) | uint32_t(_bytes[_index * 4 + 1]) << 8 |
                              uint32_t(_bytes[_index * 4 + 2]) << 16 | uint32_t(_bytes[_index * 4 + 3]) << 24;
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // Sample 25 has the phase 2 * pi * 440 * 25 / 44100 = 1.567, almost a quarter turn, so its
    // value is close to the peak of 0.5. Double precision keeps the phase accurate up to the last
    // sample tested.
    static float Tone(size_t _n) {
        return 0.5f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(_n) / DeviceApi::Frequency));
    }

    DeviceApi& api = DeviceApi::GetDeviceApi();
    tessel_test::TempDir dir;
    std::unique_ptr<device::Device> phone;
};

// Only whole seconds are returned: 3.5 seconds of capture give 3 * 44100 samples, or 529200 bytes,
// and the last half second is dropped.
TEST_F(DeviceApiTest, WholeSecondsOfTheMicrophonesToneAsLittleEndianFloats) {
    UsePhone();
    api.StartCaptureVoice(false, 10);
    ASSERT_NE(engine::SceneObject::Find("MicrophoneAudioSource"), nullptr);
    engine.StepSeconds(3.5);
    const std::optional<std::vector<uint8_t>> bytes = api.StopCaptureVoice();

    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 3u * 44100u * 4u);
    // The indices cover the start, a point near the peak, the first sample of the second second
    // and the very last one.
    for (size_t n : {size_t(0), size_t(1), size_t(25), size_t(44100), size_t(3 * 44100 - 1)})
        EXPECT_NEAR(Sample(*bytes, n), Tone(n), 1e-5) << "sample " << n;
    EXPECT_EQ(api.RecordingLength(), 3);
    EXPECT_EQ(api.StartRecordingTime(), 0.f);
    // The source object goes a quarter second later; the next capture makes a new one.
    engine.StepSeconds(0.2);
    EXPECT_NE(engine::SceneObject::Find("MicrophoneAudioSource"), nullptr);
    engine.StepSeconds(0.1);
    EXPECT_EQ(engine::SceneObject::Find("MicrophoneAudioSource"), nullptr);
    EXPECT_EQ(api.StopCaptureVoice(), std::nullopt);  // nothing is capturing any more
}

// 0.9 seconds truncate to a length of 0, which is an error and not an empty array. The start time
// is reset on this path as well.
TEST_F(DeviceApiTest, UnderOneSecondGivesNullAndLogsTheLength) {
    UsePhone();
    api.StartCaptureVoice(false, 10);
    engine.StepSeconds(0.9);
    EXPECT_EQ(api.StopCaptureVoice(), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "The audio length is 0."));
    EXPECT_EQ(api.StartRecordingTime(), 0.f);
}

// The clip's length is the upper limit: 3.5 seconds into a 2 second clip give 2 * 44100 * 4 =
// 352800 bytes.
TEST_F(DeviceApiTest, ACaptureThatOutranItsClipGivesTheClipsSamplesOnly) {
    UsePhone();
    api.StartCaptureVoice(false, 2);
    engine.StepSeconds(3.5);
    const auto bytes = api.StopCaptureVoice();
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 2u * 44100u * 4u);
    EXPECT_NEAR(Sample(*bytes, 2 * 44100 - 1), Tone(2 * 44100 - 1), 1e-5);
}

// The microphone backend is chosen once per engine, so each case gets a test of its own.
struct NoCaptureCase {
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* Name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*Edit)(device::DeviceProfile&);
};
class DeviceApiNoCaptureTest : public DeviceApiTest, public ::testing::WithParamInterface<NoCaptureCase> {};

TEST_P(DeviceApiNoCaptureTest, NothingStartsAndStopGivesNull) {
    UsePhone(GetParam().Edit);
    api.StartCaptureVoice(false, 10);
    // Long enough for a whole second of sound, so the null below means that no capture began, not
    // that it was too short.
    engine.StepSeconds(1.5);
    EXPECT_EQ(engine::SceneObject::Find("MicrophoneAudioSource"), nullptr);
    EXPECT_FALSE(audio::Microphone::IsRecording(""));
    EXPECT_EQ(api.StopCaptureVoice(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Voice, DeviceApiNoCaptureTest,
    ::testing::Values(
        NoCaptureCase{"PermissionDenied",
                      [](device::DeviceProfile& _p) {
                          _p.Permissions[DeviceApi::RECORD_AUDIO] = {false, device::PermissionAnswer::Denied};
                      }},
        NoCaptureCase{"NoMicrophone", [](device::DeviceProfile& _p) { _p.Capabilities["microphone"] = false; }}),
    [](const auto& _info) { return std::string(_info.param.Name); });

TEST_F(DeviceApiTest, APermissionAnsweredLaterLetsOnlyTheNextCaptureStart) {
    UsePhone([](auto& _p) {
        _p.Permissions[DeviceApi::RECORD_AUDIO] = {false, device::PermissionAnswer::Later, 1.0, device::PermissionAnswer::Granted};
    });
    api.StartCaptureVoice(false, 10);  // asks, and does not wait for the answer
    EXPECT_EQ(engine::SceneObject::Find("MicrophoneAudioSource"), nullptr);
    engine.StepSeconds(1.5);
    EXPECT_TRUE(api.HasMicrophoneAuthorization());
    // Null although the permission is held by now and 1.5 seconds have passed: the first call is
    // not resumed when the answer arrives.
    EXPECT_EQ(api.StopCaptureVoice(), std::nullopt);

    api.StartCaptureVoice(false, 10);
    engine.StepSeconds(1.2);
    const auto bytes = api.StopCaptureVoice();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 44100u * 4u);
}

TEST_F(DeviceApiTest, ToByteArrayIsLittleEndianIeeeSingles) {
    const float samples[] = {1.f, -2.5f};
    // 1.0 is 0x3F800000 and -2.5 is 0xC0200000, each written with its lowest byte first.
    EXPECT_EQ(DeviceApi::ToByteArray(samples), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}));
}

TEST_F(DeviceApiTest, DeviceInfoComesFromTheProfileWithItsTwoConstants) {
    UsePhone([](auto& _p) {
        _p.DeviceModel = "Model Z";
        _p.Hardware.SystemMemorySize = 3000;
        _p.Capabilities["gyroscope"] = false;
    });
    const std::string text = json::Encode(api.GetDeviceInfo());
    // rfind from position 0 matches only a prefix, so this also fixes the order of the first keys.
    // The check at the end includes the closing brace, so nothing may follow the last field there.
    EXPECT_EQ(text.rfind(R"({"deviceModel":"Model Z","deviceName":"Tessel Reference Phone",)", 0), 0u) << text;
    for (const char* part : {R"("graphicsDeviceType":"Handheld")", R"("supportsGyroscope":false)",
                             R"("supportsImageEffects":true)", R"("supportsVibration":true)"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.find(R"("systemMemorySize":3000,"unsupportedIdentifier":"n/a"})"), std::string::npos) << text;
}

} // namespace
