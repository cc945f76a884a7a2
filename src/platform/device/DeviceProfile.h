#pragma once
// device::DeviceProfile: the simulated phone the program runs as — platform, language,
// screen, identifiers, the hardware facts scripts read, the app's identity, network
// reachability, permission answers and AR/sensor capabilities.
// A default-constructed profile is the default phone (assets/device/default-profile.json
// holds the same values). Parse/Load start from it, so keys a file leaves out keep those
// defaults; permissions and capabilities merge entry by entry into the default ones.
// A plain value: copy it freely; no threading concerns.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace device {

// Platform names as the engine spells them.
enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsEditor, OSXEditor };
std::string_view ToString(RuntimePlatform _platform);
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view _name);

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
std::string_view ToString(NetworkReachability _reachability);
std::optional<NetworkReachability> ParseNetworkReachability(std::string_view _name);

// How the simulated user answers a permission request. Later: after DelaySeconds the
// user answers LaterAnswer (Granted or Denied).
enum class PermissionAnswer { Granted, Denied, Later };
std::string_view ToString(PermissionAnswer _answer);
std::optional<PermissionAnswer> ParsePermissionAnswer(std::string_view _name);

// Engine language names ("English", "ChineseSimplified", "Unknown", ...).
bool IsKnownSystemLanguage(std::string_view _name);

// A package name usable as one path component: dot-separated segments of letters, digits
// and '_', each starting with a letter, at least two segments ("com.ostrel.tessel").
bool IsValidApplicationIdentifier(std::string_view _identifier);

// Pixels; origin at the bottom-left corner of the screen, as the engine's safe area.
struct ScreenRect {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenFacts {
    int Width = 1080;
    int Height = 2400;
    float Dpi = 420;
    ScreenRect SafeArea{0, 0, 1080, 2310}; // below a 90 px camera cut-out
    bool operator==(const ScreenFacts&) const = default;
};

// The system-information facts of the device description scripts receive. Gyroscope and
// vibration support come from the capabilities; the two constant facts of that
// description (image effects, unsupported identifier) are not profile data.
struct HardwareFacts {
    int GraphicsDeviceID = 0;
    std::string GraphicsDeviceName = "Simulated Mobile GPU";
    std::string GraphicsDeviceType = "Handheld"; // "Unknown", "Handheld", "Console", "Desktop"
    std::string GraphicsDeviceVendor = "Tessel";
    int GraphicsDeviceVendorID = 0;
    std::string GraphicsDeviceVersion = "OpenGL ES 3.2";
    int GraphicsMemorySize = 2048; // MB
    bool GraphicsMultiThreaded = true;
    int GraphicsShaderLevel = 45;
    int MaxTextureSize = 8192;
    std::string NpotSupport = "Full"; // "None", "Restricted", "Full"
    std::string OperatingSystem = "Android OS 13 / API-33 (TQ3A.230805.001/10316531)";
    int ProcessorCount = 8;
    int ProcessorFrequency = 2400; // MHz
    std::string ProcessorType = "ARM64 FP ASIMD AES";
    int SupportedRenderTargetCount = 8;
    bool Supports2DArrayTextures = true;
    bool Supports3DTextures = true;
    bool SupportsAccelerometer = true;
    bool SupportsAudio = true;
    bool SupportsComputeShaders = true;
    bool SupportsLocationService = true;
    bool SupportsMotionVectors = true;
    int SystemMemorySize = 7680; // MB
    bool operator==(const HardwareFacts&) const = default;
};

// The simulated microphone the platform records from when no PulseAudio server answers:
// a sine tone, or a WAV file played in a loop.
struct MicrophoneFacts {
    std::string Name = "Simulated Microphone";
    std::string Source = "tone";   // "tone" or "file"
    double ToneFrequency = 440.0;  // Hz
    float ToneAmplitude = 0.5f;    // 0..1
    std::string File;              // WAV path for "file"; a relative path is taken from the profile's folder
    bool operator==(const MicrophoneFacts&) const = default;
};

struct AudioFacts {
    int SampleRate = 48000;              // output mix rate (Hz)
    std::string SpeakerMode = "Stereo";  // "Mono" or "Stereo"
    MicrophoneFacts Microphone;
    bool operator==(const AudioFacts&) const = default;
};

struct PermissionSetting {
    bool Granted = false;                              // already granted at start
    PermissionAnswer Answer = PermissionAnswer::Granted; // what a request gets
    double DelaySeconds = 2.0;                          // for Later
    PermissionAnswer LaterAnswer = PermissionAnswer::Granted; // Granted or Denied
    bool operator==(const PermissionSetting&) const = default;
};

struct DeviceProfile {
    RuntimePlatform Platform = RuntimePlatform::Android;
    std::string SystemLanguage = "ChineseSimplified";
    ScreenFacts Screen;
    std::string DeviceModel = "Tessel TR-1";
    std::string DeviceName = "Tessel Reference Phone";
    std::string DeviceUniqueIdentifier = "3f9a6c2e8b147d05";
    HardwareFacts Hardware;
    AudioFacts Audio;
    std::string ApplicationIdentifier = "com.ostrel.tessel";
    std::string VersionName = "1.0.0";
    NetworkReachability InternetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::map<std::string, PermissionSetting, std::less<>> Permissions = DefaultPermissions();
    std::map<std::string, bool, std::less<>> Capabilities = DefaultCapabilities();

    // False for capability names the profile does not list.
    bool Supports(std::string_view _capability) const;

    // _source names the text in error messages (a path, or "device profile").
    static engine::Result<DeviceProfile> Parse(std::string_view _text, std::string_view _source = "device profile");
    static engine::Result<DeviceProfile> Load(const std::filesystem::path& _path);

    static std::map<std::string, PermissionSetting, std::less<>> DefaultPermissions();
    static std::map<std::string, bool, std::less<>> DefaultCapabilities();
    // The capability names the platform layer asks about.
    static const std::vector<std::string_view>& KnownCapabilities();

    bool operator==(const DeviceProfile&) const = default;
};

} // namespace device
