/*
 * Reads device profiles from JSON text and from files and checks the result against a
 * default-constructed DeviceProfile, which is the reference for whatever a document leaves out.
 * Successful parses are checked field by field, to show that nested objects merge into the
 * defaults rather than replace them. Failed parses go through one parameterised test, where each
 * row pairs a faulty document with a piece of the message it must produce. Load is tested on real
 * files in a temporary folder, because it adds two things to parsing: the file's name in errors
 * and a base folder for relative paths.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "platform/device/DeviceProfile.h"

namespace device {
namespace {

// The environment variable, read at run time, wins over the path compiled in, so a built test
// binary can be pointed at another checkout. A variable that is set but empty still counts as set
// and makes the asset path relative to the working directory.
std::filesystem::path SourceDir() {
    const char* dir = std::getenv("TESSEL_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(TESSEL_TEST_SOURCE_DIR);
}

TEST(DeviceProfile, ShippedDefaultProfileIsTheDefaultPhone) {
    auto loaded = DeviceProfile::Load(SourceDir() / "assets/device/default-profile.json");
    ASSERT_TRUE(loaded) << loaded.Error();
    // Comparing the whole profile ties the shipped JSON to the defaults in the code: a value
    // changed in one of them has to be changed in the other too.
    EXPECT_EQ(loaded.Value(), DeviceProfile{});
    // These two values are spelled out because the comparison above would still pass if the file
    // and the code changed together.
    EXPECT_EQ(loaded->Platform, RuntimePlatform::Android);
    EXPECT_EQ(loaded->ApplicationIdentifier, "com.ostrel.tessel");
}

TEST(DeviceProfile, MissingKeysKeepTheDefaultPhone) {
    auto empty = DeviceProfile::Parse("{}");
    ASSERT_TRUE(empty) << empty.Error();
    EXPECT_EQ(empty.Value(), DeviceProfile{});

    // Each object here names just some of its fields, and futureKey stands for a key the parser
    // doesn't know, which must not make parsing fail.
    auto partial = DeviceProfile::Parse(R"({
        "platform": "IPhonePlayer",
        "systemLanguage": "English",
        "screen": { "width": 1170, "height": 2532 },
        "deviceInfo": { "processorCount": 6 },
        "futureKey": { "ignored": true }
    })");
    ASSERT_TRUE(partial) << partial.Error();
    const DeviceProfile& p = partial.Value();
    EXPECT_EQ(p.Platform, RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(p.SystemLanguage, "English");
    EXPECT_EQ(p.Screen.Width, 1170);
    // Overriding the width and height must leave the sibling fields of the same object at their
    // defaults.
    EXPECT_EQ(p.Screen.Dpi, DeviceProfile{}.Screen.Dpi);
    // A resized screen without its own safe area is safe everywhere.
    EXPECT_EQ(p.Screen.SafeArea, (ScreenRect{0, 0, 1170, 2532}));
    EXPECT_EQ(p.Hardware.ProcessorCount, 6);
    EXPECT_EQ(p.Hardware.SystemMemorySize, DeviceProfile{}.Hardware.SystemMemorySize);
    EXPECT_EQ(p.DeviceUniqueIdentifier, DeviceProfile{}.DeviceUniqueIdentifier);
}

TEST(DeviceProfile, PermissionsAndCapabilitiesMergeIntoTheDefaults) {
    auto parsed = DeviceProfile::Parse(R"({
        "permissions": {
            "android.permission.CAMERA": { "answer": "later", "delaySeconds": 1.5, "laterAnswer": "denied" },
            "android.permission.ACCESS_FINE_LOCATION": { "granted": true }
        },
        "capabilities": { "ar": false, "depth": true }
    })");
    ASSERT_TRUE(parsed) << parsed.Error();
    const DeviceProfile& p = parsed.Value();

    // The lookup uses at(), which throws for an absent key, so a lost entry fails the test instead
    // of being created silently as operator[] would do.
    const PermissionSetting& camera = p.Permissions.at("android.permission.CAMERA");
    EXPECT_FALSE(camera.Granted);
    EXPECT_EQ(camera.Answer, PermissionAnswer::Later);
    EXPECT_DOUBLE_EQ(camera.DelaySeconds, 1.5);
    EXPECT_EQ(camera.LaterAnswer, PermissionAnswer::Denied);
    EXPECT_TRUE(p.Permissions.at("android.permission.ACCESS_FINE_LOCATION").Granted);
    // The JSON doesn't mention this permission, so finding it shows that the default entries
    // survive when a document brings its own permissions object.
    EXPECT_EQ(p.Permissions.at("android.permission.RECORD_AUDIO"), PermissionSetting{});

    EXPECT_FALSE(p.Supports("ar"));
    // "planes" is missing from the JSON and keeps its default of true, while "teleport" is listed
    // nowhere and counts as unsupported rather than as an error.
    EXPECT_TRUE(p.Supports("planes"));
    EXPECT_TRUE(p.Supports("depth"));
    EXPECT_FALSE(p.Supports("teleport"));
}

// Text is an owning string because one row is built at run time by joining repeated brackets;
// Expected can be a plain pointer because the rows give it literals.
struct BadProfile {
    std::string Text;
    const char* Expected; // part of the error
};

class DeviceProfileErrors : public ::testing::TestWithParam<BadProfile> {};

TEST_P(DeviceProfileErrors, NameTheField) {
    auto parsed = DeviceProfile::Parse(GetParam().Text, "test.json");
    ASSERT_FALSE(parsed) << GetParam().Text;
    EXPECT_NE(parsed.Error().find(GetParam().Expected), std::string::npos) << parsed.Error();
    // Searching backwards from position 0 can match only at index 0, so this checks that the
    // message starts with the source name passed to Parse.
    EXPECT_EQ(parsed.Error().rfind("test.json: ", 0), 0u) << parsed.Error();
}

// Expected is matched as a substring, so some rows stop before the end of the message. The safe
// area row gives no screen size and is therefore measured against the default 1080x2400, where a
// width of 2000 sticks out. 4294967296 is 2^32, too large for 32 bits, and 1e400 lies beyond the
// largest double, about 1.8e308. The last row nests 16000 arrays and must end in an ordinary error
// at the 512-level limit instead of exhausting the stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceProfileErrors,
    ::testing::Values(
        BadProfile{R"({"platform": "Androd"})",
                   R"(field "platform" must be one of "Android", "IPhonePlayer", "LinuxPlayer", "WindowsEditor", "OSXEditor", got "Androd")"},
        BadProfile{R"({"platform": 1})", R"(field "platform" must be a string, got number 1)"},
        BadProfile{R"({"screen": {"width": "1080"}})", R"(field "screen.width" must be an integer, got "1080")"},
        BadProfile{R"({"screen": {"height": 2400.5}})", R"(field "screen.height" must be an integer)"},
        BadProfile{R"({"screen": {"width": 0}})", R"(field "screen.width" must be an integer from 1)"},
        BadProfile{R"({"screen": {"dpi": -3}})", R"(field "screen.dpi" must be a positive number)"},
        BadProfile{R"({"screen": {"safeArea": {"x": 0, "y": 0, "width": 2000, "height": 10}}})",
                   R"(field "screen.safeArea" must lie inside the 1080x2400 screen)"},
        BadProfile{R"({"screen": []})", R"(field "screen" must be an object, got array)"},
        BadProfile{R"({"deviceInfo": {"processorCount": true}})",
                   R"(field "deviceInfo.processorCount" must be an integer, got boolean true)"},
        BadProfile{R"({"deviceInfo": {"graphicsMemorySize": 4294967296}})",
                   R"(field "deviceInfo.graphicsMemorySize" must be a 32-bit integer)"},
        BadProfile{R"({"deviceInfo": {"npotSupport": "Partial"}})", R"(field "deviceInfo.npotSupport" must be one of)"},
        BadProfile{R"({"deviceInfo": {"supportsGyroscope": false}})", R"(capabilities.gyroscope)"},
        BadProfile{R"({"application": {"identifier": "../evil"}})", R"(field "application.identifier")"},
        BadProfile{R"({"application": {"version": 2}})", R"(field "application.version" must be a string)"},
        BadProfile{R"({"systemLanguage": "Klingon"})", R"(field "systemLanguage")"},
        BadProfile{R"({"internetReachability": "Wifi"})", R"(field "internetReachability" must be one of)"},
        BadProfile{R"({"permissions": {"android.permission.CAMERA": {"answer": "maybe"}}})",
                   R"(field "permissions["android.permission.CAMERA"].answer" must be one of "granted", "denied", "later")"},
        BadProfile{R"({"permissions": {"android.permission.CAMERA": {"answer": "later", "laterAnswer": "later"}}})",
                   R"(field "permissions["android.permission.CAMERA"].laterAnswer" must be "granted" or "denied")"},
        BadProfile{R"({"permissions": {"android.permission.CAMERA": {"delaySeconds": -1}}})",
                   R"(field "permissions["android.permission.CAMERA"].delaySeconds")"},
        BadProfile{R"({"capabilities": {"ar": "yes"}})", R"(field "capabilities["ar"]" must be true or false)"},
        BadProfile{R"({"audio": {"speakerMode": "Surround"}})", R"(field "audio.speakerMode" must be one of "Mono", "Stereo")"},
        BadProfile{R"({"audio": {"sampleRate": 100}})", R"(field "audio.sampleRate" must be an integer from 8000)"},
        BadProfile{R"({"audio": {"microphone": {"toneAmplitude": 2}}})", R"(field "audio.microphone.toneAmplitude" must be a number from 0 to 1)"},
        BadProfile{R"({"audio": {"microphone": {"source": "file"}}})", R"(field "audio.microphone.file" must be a WAV file path)"},
        BadProfile{R"([1, 2])", "the profile must be a JSON object, got array"},
        BadProfile{R"({"platform": )", "not valid JSON"},
        BadProfile{R"({"screen": {"dpi": 1e400}})",
                   R"(field "screen.dpi" must be a number within the range of a double, got 1e400)"},
        BadProfile{"{\"screen\": " + std::string(16000, '[') + std::string(16000, ']') + "}",
                   "nested deeper than 512 levels"}));

TEST(DeviceProfile, LoadNamesTheFile) {
    testing::TempFolder folder;
    auto missing = DeviceProfile::Load(folder.Path() / "absent.json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("absent.json: cannot be read"), std::string::npos) << missing.Error();

    const auto bad = folder.Path() / "bad.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(bad) << R"({"screen": {"width": "wide"}})";
    auto parsed = DeviceProfile::Load(bad);
    ASSERT_FALSE(parsed);
    // Load puts "device profile" and the full path where the Parse tests have their own source
    // name, so the message leads to the file as well as the field.
    EXPECT_EQ(parsed.Error().rfind("device profile " + bad.string() + ": field \"screen.width\"", 0), 0u)
        << parsed.Error();
}

TEST(DeviceProfile, AudioFactsAndAMicrophoneFileRelativeToTheProfile) {
    testing::TempFolder folder;
    const auto file = folder.Path() / "phone.json";
    std::ofstream(file) << R"({"audio": {"sampleRate": 44100, "speakerMode": "Mono",
        "microphone": {"name": "Headset", "source": "file", "file": "sounds/voice.wav"}}})";
    auto loaded = DeviceProfile::Load(file);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_EQ(loaded->Audio.SampleRate, 44100);
    EXPECT_EQ(loaded->Audio.SpeakerMode, "Mono");
    EXPECT_EQ(loaded->Audio.Microphone.Name, "Headset");
    // The relative path in the JSON is joined to the folder holding phone.json, not to the working
    // directory, so a profile and its sounds can be moved together.
    EXPECT_EQ(loaded->Audio.Microphone.File, (folder.Path() / "sounds/voice.wav").string());
    EXPECT_EQ(loaded->Audio.Microphone.ToneFrequency, DeviceProfile{}.Audio.Microphone.ToneFrequency);
}

// A valid identifier has at least two non-empty parts separated by dots. Digits and underscores
// are fine inside a part, as in App_2, but a part can't start with a digit, as in 1tessel. Slashes
// and spaces are refused; the identifier becomes a folder name in the persistent data path, where
// a slash would point elsewhere.
TEST(DeviceProfile, ApplicationIdentifiers) {
    for (const char* good : {"com.ostrel.tessel", "a.b", "org.example.App_2"})
        EXPECT_TRUE(IsValidApplicationIdentifier(good)) << good;
    for (const char* bad : {"", "tessel", "com..tessel", ".com.tessel", "com.tessel.", "com/tessel.x", "com.1tessel",
                            "..", "com.tessel x"})
        EXPECT_FALSE(IsValidApplicationIdentifier(bad)) << bad;
}

} // namespace
} // namespace device
