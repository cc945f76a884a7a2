/*
 * Reads a phone description from JSON into a DeviceProfile and holds the name tables of its enums.
 * Load fetches the file and calls Parse, which has the text parsed strictly and hands the document
 * to ReadProfile. That starts from a default profile and lets one reader per section overwrite
 * just the values the document gives. A bad value is thrown as a FieldError from wherever it is
 * found, and Parse turns it into a failed result, so no half-read profile gets out. Checks that
 * involve several values run after their section has been read.
 */
#include "platform/device/DeviceProfile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <variant>

#include "platform/json/detail/FieldError.h"

namespace device {
namespace {

using nlohmann::json;

// One row of a table that serves both directions: NameOf searches by Value, ValueOf by Name. Names
// are compared exactly, including case.
template <class E>
struct NamedValue {
    std::string_view Name;
    E Value;
};

constexpr std::array<NamedValue<RuntimePlatform>, 5> platformNames{{
    {"Android", RuntimePlatform::Android},
    {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
    {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
    {"WindowsEditor", RuntimePlatform::WindowsEditor},
    {"OSXEditor", RuntimePlatform::OSXEditor},
}};

constexpr std::array<NamedValue<NetworkReachability>, 3> reachabilityNames{{
    {"NotReachable", NetworkReachability::NotReachable},
    {"ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork},
    {"ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork},
}};

constexpr std::array<NamedValue<PermissionAnswer>, 3> answerNames{{
    {"granted", PermissionAnswer::Granted},
    {"denied", PermissionAnswer::Denied},
    {"later", PermissionAnswer::Later},
}};

// The size must match the number of names. Too small does not compile, but too large leaves empty
// entries at the end, and IsKnownSystemLanguage would then accept an empty name.
constexpr std::array<std::string_view, 44> languageNames{
    "Afrikaans", "Arabic",     "Basque",     "Belarusian", "Bulgarian",  "Catalan",           "Chinese",
    "Czech",     "Danish",     "Dutch",      "English",    "Estonian",   "Faroese",           "Finnish",
    "French",    "German",     "Greek",      "Hebrew",     "Hungarian",  "Icelandic",         "Indonesian",
    "Italian",   "Japanese",   "Korean",     "Latvian",    "Lithuanian", "Norwegian",         "Polish",
    "Portuguese", "Romanian",  "Russian",    "SerboCroatian", "Slovak",  "Slovenian",         "Spanish",
    "Swedish",   "Thai",       "Turkish",    "Ukrainian",  "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Hindi",     "Unknown",
};

constexpr std::array<std::string_view, 4> graphicsDeviceTypes{"Unknown", "Handheld", "Console", "Desktop"};
constexpr std::array<std::string_view, 3> npotSupportNames{"None", "Restricted", "Full"};

// An empty result means the value has no row, so a new enumerator needs one in its table.
template <class E, size_t N>
std::string_view NameOf(const std::array<NamedValue<E>, N>& _table, E _value) {
    for (const auto& entry : _table)
        if (entry.Value == _value) return entry.Name;
    return {};
}

template <class E, size_t N>
std::optional<E> ValueOf(const std::array<NamedValue<E>, N>& _table, std::string_view _name) {
    for (const auto& entry : _table)
        if (entry.Name == _name) return entry.Value;
    return std::nullopt;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
std::string Quote(std::string_view _name) {
    std::string quoted;
    quoted.reserve(_name.size() + 2);
    quoted.append(1, '"').append(_name).append(1, '"');
    return quoted;
}

// Lists the allowed names for error messages: speakerModeNames gives "Mono", "Stereo", with the
// quotes.
template <size_t N>
std::string Quoted(const std::array<std::string_view, N>& _names) {
    std::string text;
    for (auto name : _names) text += (text.empty() ? "" : ", ") + Quote(name);
    return text;
}

template <class E, size_t N>
std::string Quoted(const std::array<NamedValue<E>, N>& _table) {
    std::string text;
    for (const auto& entry : _table) text += (text.empty() ? "" : ", ") + Quote(entry.Name);
    return text;
}

using ::json::detail::Describe;
using ::json::detail::Fail;
using ::json::detail::FieldError;

// Reads the members of one JSON object; absent keys leave the target untouched.
class ObjectReader {
public:
    // Refuses anything but an object, so the methods below can search it freely. An empty path
    // marks the top level, which has no field name to report and gets a message of its own.
    ObjectReader(const json& _object, std::string _path) : object(_object), path(std::move(_path)) {
        if (!object.is_object()) {
            if (path.empty()) throw FieldError{"the profile must be a JSON object, got " + Describe(object)};
            Fail(path, "an object", object);
        }
    }

    // Builds the name shown in errors: sampleRate under audio becomes audio.sampleRate, while a
    // top-level key stands alone.
    std::string Field(std::string_view _key) const {
        return path.empty() ? std::string(_key) : path + "." + std::string(_key);
    }

    // Names an entry of a map-like object; its names contain dots themselves.
    std::string Entry(std::string_view _name) const { return path + "[\"" + std::string(_name) + "\"]"; }

    // Null means the key is absent. A key that is present with a JSON null gives a real pointer,
    // so the typed readers refuse it instead of keeping the default. The pointer leads into the
    // document and is good only as long as that is.
    const json* Find(std::string_view _key) const {
        auto it = object.find(_key);
        return it == object.end() ? nullptr : &*it;
    }

    // Like the other readers, returns true only when the key was present and its value stored.
    // Callers use this to check a value only when the document supplied it.
    bool String(std::string_view _key, std::string& _out) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_string()) Fail(Field(_key), "a string", *v);
        _out = v->get<std::string>();
        return true;
    }

    bool Int(std::string_view _key, int& _out, int _min = std::numeric_limits<int>::min()) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_number_integer()) Fail(Field(_key), "an integer", *v);
        const int64_t max = std::numeric_limits<int>::max();
        // An unsigned value is compared as unsigned first, since 18446744073709551615 read as
        // int64_t would turn into -1 and seem to be in range.
        const bool tooBig = v->is_number_unsigned() ? v->get<uint64_t>() > uint64_t(max) : v->get<int64_t>() > max;
        // Looked at only when the value is not too big, so the conversion to int64_t is exact.
        // With _min 1, both 0 and -1 are too small.
        const bool tooSmall = !tooBig && v->get<int64_t>() < _min; // JSON reads 0 and up as unsigned
        // The bounds are named only if the caller set a minimum: a screen width of 0 reports "an
        // integer from 1 to 2147483647".
        if (tooBig || tooSmall)
            Fail(Field(_key), _min == std::numeric_limits<int>::min()
                                  ? std::string("a 32-bit integer")
                                  : "an integer from " + std::to_string(_min) + " to " + std::to_string(max), *v);
        _out = v->get<int>();
        return true;
    }

    // Whole numbers are accepted as well, so 60 and 60.0 read the same.
    bool Number(std::string_view _key, double& _out) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_number()) Fail(Field(_key), "a number", *v);
        _out = v->get<double>();
        return true;
    }

    // Reads through the double version to share its type check, then narrows; an absent key leaves
    // _out exactly as it was.
    bool Number(std::string_view _key, float& _out) const {
        double value = _out;
        if (!Number(_key, value)) return false;
        _out = float(value);
        return true;
    }

    bool Bool(std::string_view _key, bool& _out) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_boolean()) Fail(Field(_key), "true or false", *v);
        _out = v->get<bool>();
        return true;
    }

    // Goes through String first, so a value of the wrong type and an unknown name get different
    // messages. The second Find cannot be null, because String has just found the key.
    template <class E, size_t N>
    bool Enum(std::string_view _key, const std::array<NamedValue<E>, N>& _table, E& _out) const {
        std::string name;
        if (!String(_key, name)) return false;
        auto value = ValueOf(_table, name);
        if (!value) Fail(Field(_key), "one of " + Quoted(_table), *Find(_key));
        _out = *value;
        return true;
    }

    // The counterpart of Enum for facts kept as text. _out changes only once the name has matched
    // an allowed one.
    template <size_t N>
    bool OneOf(std::string_view _key, const std::array<std::string_view, N>& _names, std::string& _out) const {
        std::string name;
        if (!String(_key, name)) return false;
        for (auto allowed : _names) {
            if (allowed == name) {
                _out = std::move(name);
                return true;
            }
        }
        Fail(Field(_key), "one of " + Quoted(_names), *Find(_key));
    }

    // Calls _read(reader) for a nested object when the key is present.
    template <class Fn>
    bool Object(std::string_view _key, Fn&& _read) const {
        const json* v = Find(_key);
        if (!v) return false;
        // The nested reader checks that the value is an object and carries the longer path, so an
        // error two levels down still names its full place, such as audio.microphone.name.
        _read(ObjectReader(*v, Field(_key)));
        return true;
    }

    const json& Json() const { return object; }
    const std::string& Path() const { return path; }

private:
    // Only a reference, so the document must outlive each reader; Parse keeps it in a local
    // variable for the whole read.
    const json& object;
    std::string path;
};

// The device-description facts by their record key, read through one table.
using HardwareMember = std::variant<int HardwareFacts::*, std::string HardwareFacts::*, bool HardwareFacts::*>;
// Ties a JSON key to the member it fills. The variant's type also says which JSON type is
// expected, so a new fact of these three types needs a row here and no new reading code.
struct HardwareField {
    std::string_view Key;
    HardwareMember Member;
};

const std::array<HardwareField, 24> hardwareFields{{
    {"graphicsDeviceID", &HardwareFacts::GraphicsDeviceID},
    {"graphicsDeviceName", &HardwareFacts::GraphicsDeviceName},
    {"graphicsDeviceType", &HardwareFacts::GraphicsDeviceType},
    {"graphicsDeviceVendor", &HardwareFacts::GraphicsDeviceVendor},
    {"graphicsDeviceVendorID", &HardwareFacts::GraphicsDeviceVendorID},
    {"graphicsDeviceVersion", &HardwareFacts::GraphicsDeviceVersion},
    {"graphicsMemorySize", &HardwareFacts::GraphicsMemorySize},
    {"graphicsMultiThreaded", &HardwareFacts::GraphicsMultiThreaded},
    {"graphicsShaderLevel", &HardwareFacts::GraphicsShaderLevel},
    {"maxTextureSize", &HardwareFacts::MaxTextureSize},
    {"npotSupport", &HardwareFacts::NpotSupport},
    {"operatingSystem", &HardwareFacts::OperatingSystem},
    {"processorCount", &HardwareFacts::ProcessorCount},
    {"processorFrequency", &HardwareFacts::ProcessorFrequency},
    {"processorType", &HardwareFacts::ProcessorType},
    {"supportedRenderTargetCount", &HardwareFacts::SupportedRenderTargetCount},
    {"supports2DArrayTextures", &HardwareFacts::Supports2DArrayTextures},
    {"supports3DTextures", &HardwareFacts::Supports3DTextures},
    {"supportsAccelerometer", &HardwareFacts::SupportsAccelerometer},
    {"supportsAudio", &HardwareFacts::SupportsAudio},
    {"supportsComputeShaders", &HardwareFacts::SupportsComputeShaders},
    {"supportsLocationService", &HardwareFacts::SupportsLocationService},
    {"supportsMotionVectors", &HardwareFacts::SupportsMotionVectors},
    {"systemMemorySize", &HardwareFacts::SystemMemorySize},
}};

// Facts of the description that live elsewhere in the profile; naming them in deviceInfo
// would silently do nothing, so the parser says where they belong.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> relocatedHardwareKeys{{
    {"supportsGyroscope", "is taken from \"capabilities.gyroscope\"; set it there"},
    {"supportsVibration", "is taken from \"capabilities.vibration\"; set it there"},
    {"supportsImageEffects", "is always true and cannot be set"},
    {"unsupportedIdentifier", "is always \"n/a\" and cannot be set"},
}};

// Refuses the relocated keys first, then fills the facts from the table. Every key is looked up on
// its own, so their order in the document does not matter.
void ReadHardware(const ObjectReader& _in, HardwareFacts& _out) {
    for (const auto& [key, why] : relocatedHardwareKeys)
        if (_in.Find(key)) Fail(_in.Field(key), why);
    for (const auto& field : hardwareFields) {
        // The lambda is compiled once for each kind of member pointer, and the type behind the
        // pointer selects Int, Bool or String.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(_out.*member)>;
                if constexpr (std::is_same_v<T, int>) _in.Int(field.Key, _out.*member);
                else if constexpr (std::is_same_v<T, bool>) _in.Bool(field.Key, _out.*member);
                else _in.String(field.Key, _out.*member);
            },
            field.Member);
    }
    // These two facts were already stored as plain strings by the loop. They are read again to
    // hold them to their allowed names; a wrong one throws, and the profile with the first value
    // in it is dropped.
    std::string checked;
    if (_in.OneOf("graphicsDeviceType", graphicsDeviceTypes, checked)) _out.GraphicsDeviceType = checked;
    if (_in.OneOf("npotSupport", npotSupportNames, checked)) _out.NpotSupport = checked;
}

// Size first, then the safe area, then the check that one fits in the other. The check comes last
// because either of them may come from the document or from the defaults.
void ReadScreen(const ObjectReader& _in, ScreenFacts& _out) {
    _in.Int("width", _out.Width, 1);
    _in.Int("height", _out.Height, 1);
    if (_in.Number("dpi", _out.Dpi) && !(_out.Dpi > 0)) Fail(_in.Field("dpi"), "a positive number", *_in.Find("dpi"));
    // Members missing from a given safeArea keep their earlier values, so a partial one is
    // combined with the defaults and must still fit the screen.
    const bool safeAreaGiven = _in.Object("safeArea", [&](const ObjectReader& area) {
        area.Number("x", _out.SafeArea.X);
        area.Number("y", _out.SafeArea.Y);
        area.Number("width", _out.SafeArea.Width);
        area.Number("height", _out.SafeArea.Height);
    });
    // A screen resized without a safe area gets the whole screen as its safe area.
    if (!safeAreaGiven && (_in.Find("width") || _in.Find("height")))
        _out.SafeArea = ScreenRect{0, 0, float(_out.Width), float(_out.Height)};
    // Touching the edge is allowed: on a screen 1920 high, Y 120 with Height 1800 ends at 1920 and
    // passes, while Y 120 with Height 1900 ends at 2020 and fails. This also runs when the
    // document gives no safe area.
    const ScreenRect& a = _out.SafeArea;
    if (a.X < 0 || a.Y < 0 || a.Width < 0 || a.Height < 0 || a.X + a.Width > float(_out.Width) ||
        a.Y + a.Height > float(_out.Height))
        Fail(_in.Field("safeArea"), "must lie inside the " + std::to_string(_out.Width) + "x" +
                                        std::to_string(_out.Height) + " screen");
}

constexpr std::array<std::string_view, 2> speakerModeNames{"Mono", "Stereo"};
constexpr std::array<std::string_view, 2> microphoneSourceNames{"tone", "file"};

// The ranges of single values are checked as they are read; the link between source and file waits
// until the end, so it holds in whatever order the keys come.
void ReadAudio(const ObjectReader& _in, AudioFacts& _out) {
    _in.Int("sampleRate", _out.SampleRate, 8000);
    _in.OneOf("speakerMode", speakerModeNames, _out.SpeakerMode);
    _in.Object("microphone", [&](const ObjectReader& mic) {
        MicrophoneFacts& m = _out.Microphone;
        mic.String("name", m.Name);
        mic.OneOf("source", microphoneSourceNames, m.Source);
        if (mic.Number("toneFrequency", m.ToneFrequency) && !(m.ToneFrequency > 0))
            Fail(mic.Field("toneFrequency"), "a frequency in Hz above 0", *mic.Find("toneFrequency"));
        // Both ends are allowed, 0 and 1. The test is written as a negated range, which a NaN
        // would fail too.
        if (mic.Number("toneAmplitude", m.ToneAmplitude) && !(m.ToneAmplitude >= 0 && m.ToneAmplitude <= 1))
            Fail(mic.Field("toneAmplitude"), "a number from 0 to 1", *mic.Find("toneAmplitude"));
        mic.String("file", m.File);
    });
    // Stands outside the microphone block so that it looks at the final values, whether they were
    // read or are defaults.
    if (_out.Microphone.Source == "file" && _out.Microphone.File.empty())
        Fail("audio.microphone.file", "must be a WAV file path when the source is \"file\"");
}

// Here the keys are data, namely the permission names, so the object is walked instead of searched
// for known keys. Names the document leaves out keep the entries _out already has.
void ReadPermissions(const ObjectReader& _in, std::map<std::string, PermissionSetting, std::less<>>& _out) {
    for (const auto& [name, value] : _in.Json().items()) {
        const std::string field = _in.Entry(name);
        if (name.empty()) Fail(field, "has an empty permission name");
        // Finds the existing entry or adds a default one, so a document may change one member of a
        // permission and leave its others alone.
        PermissionSetting& setting = _out[name];
        ObjectReader entry(value, field);
        entry.Bool("granted", setting.Granted);
        entry.Enum("answer", answerNames, setting.Answer);
        if (entry.Number("delaySeconds", setting.DelaySeconds) && !(setting.DelaySeconds >= 0))
            Fail(entry.Field("delaySeconds"), "a number of seconds of at least 0", *entry.Find("delaySeconds"));
        // answerNames also contains "later", which Enum therefore lets through; it is turned away
        // here because the answer that follows a delay has to be a final one.
        if (entry.Enum("laterAnswer", answerNames, setting.LaterAnswer) && setting.LaterAnswer == PermissionAnswer::Later)
            Fail(entry.Field("laterAnswer"), "\"granted\" or \"denied\"", *entry.Find("laterAnswer"));
    }
}

// Accepts names beyond those in KnownCapabilities and merges them into the map; a capability that
// is not mentioned keeps its value.
void ReadCapabilities(const ObjectReader& _in, std::map<std::string, bool, std::less<>>& _out) {
    for (const auto& [name, value] : _in.Json().items()) {
        if (!value.is_boolean()) Fail(_in.Entry(name), "true or false", value);
        _out[name] = value.get<bool>();
    }
}

// The empty path makes this the top-level reader. The sections do not depend on each other, so
// their order decides only which error is reported first when there are several.
DeviceProfile ReadProfile(const json& _document) {
    DeviceProfile profile;
    ObjectReader in(_document, "");
    in.Enum("platform", platformNames, profile.Platform);
    // The name is stored before it is checked, which does no harm because a failure discards the
    // whole profile.
    if (in.String("systemLanguage", profile.SystemLanguage) && !IsKnownSystemLanguage(profile.SystemLanguage))
        Fail("systemLanguage", "an engine language name such as \"English\" or \"ChineseSimplified\"",
             *in.Find("systemLanguage"));
    in.Object("screen", [&](const ObjectReader& screen) { ReadScreen(screen, profile.Screen); });
    in.String("deviceModel", profile.DeviceModel);
    in.String("deviceName", profile.DeviceName);
    in.String("deviceUniqueIdentifier", profile.DeviceUniqueIdentifier);
    in.Object("deviceInfo", [&](const ObjectReader& info) { ReadHardware(info, profile.Hardware); });
    in.Object("audio", [&](const ObjectReader& audio) { ReadAudio(audio, profile.Audio); });
    in.Object("application", [&](const ObjectReader& app) {
        if (app.String("identifier", profile.ApplicationIdentifier) &&
            !IsValidApplicationIdentifier(profile.ApplicationIdentifier))
            Fail(app.Field("identifier"), "a package name such as \"com.ostrel.tessel\"", *app.Find("identifier"));
        app.String("version", profile.VersionName);
    });
    in.Enum("internetReachability", reachabilityNames, profile.InternetReachability);
    in.Object("permissions", [&](const ObjectReader& perms) { ReadPermissions(perms, profile.Permissions); });
    in.Object("capabilities", [&](const ObjectReader& caps) { ReadCapabilities(caps, profile.Capabilities); });
    return profile;
}

} // namespace

// Each ToString and its Parse function share one table, so a name written by one is read back by
// the other. A value without a row gives an empty name, an unknown name gives nullopt.
std::string_view ToString(RuntimePlatform _platform) { return NameOf(platformNames, _platform); }
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view _name) { return ValueOf(platformNames, _name); }

std::string_view ToString(NetworkReachability _reachability) { return NameOf(reachabilityNames, _reachability); }
std::optional<NetworkReachability> ParseNetworkReachability(std::string_view _name) {
    return ValueOf(reachabilityNames, _name);
}

std::string_view ToString(PermissionAnswer _answer) { return NameOf(answerNames, _answer); }
std::optional<PermissionAnswer> ParsePermissionAnswer(std::string_view _name) { return ValueOf(answerNames, _name); }

bool IsKnownSystemLanguage(std::string_view _name) {
    for (auto name : languageNames)
        if (name == _name) return true;
    return false;
}

// Wants at least two parts joined by dots, each starting with an ASCII letter and going on with
// letters, digits or underscores. "com.app" yields "com" and "app" and passes; "com" has one part
// and fails, as does "com.9app".
bool IsValidApplicationIdentifier(std::string_view _identifier) {
    size_t segments = 0;
    size_t start = 0;
    // The bound includes the size so that a dot at the end is noticed: for "com." the second round
    // starts at 4, finds an empty part and returns false. An empty identifier fails in the first
    // round the same way.
    while (start <= _identifier.size()) {
        // Without a further dot, find returns npos and min cuts it to the size. In "com.app" the
        // last part runs from 4 to 7, and start then becomes 8, which ends the loop.
        const size_t end = std::min(_identifier.find('.', start), _identifier.size());
        const std::string_view segment = _identifier.substr(start, end - start);
        if (segment.empty()) return false;
        const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (!isLetter(segment.front())) return false;
        for (char c : segment)
            if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
        ++segments;
        start = end + 1;
    }
    return segments >= 2;
}

// A capability missing from the map counts as unsupported, the same as one set to false.
bool DeviceProfile::Supports(std::string_view _capability) const {
    auto it = Capabilities.find(_capability);
    return it != Capabilities.end() && it->second;
}

std::map<std::string, PermissionSetting, std::less<>> DeviceProfile::DefaultPermissions() {
    return {
        {"android.permission.CAMERA", PermissionSetting{}},
        {"android.permission.RECORD_AUDIO", PermissionSetting{}},
        {"android.permission.READ_EXTERNAL_STORAGE", PermissionSetting{}},
        {"android.permission.WRITE_EXTERNAL_STORAGE", PermissionSetting{}},
    };
}

// The list is built at the first call and lives until the program ends, so the returned reference
// may be kept.
const std::vector<std::string_view>& DeviceProfile::KnownCapabilities() {
    static const std::vector<std::string_view> names{
        "ar",           "planes",       "pointCloud", "imageTracking", "mutableReferenceLibrary",
        "asyncReadback", "microphone", "gyroscope",  "vibration",     "cameraImage",
    };
    return names;
}

// Starts with every known capability switched on; a document has to name the ones it wants off.
std::map<std::string, bool, std::less<>> DeviceProfile::DefaultCapabilities() {
    std::map<std::string, bool, std::less<>> capabilities;
    for (auto name : KnownCapabilities()) capabilities.emplace(std::string(name), true);
    return capabilities;
}

// _source is used only as the start of error messages. Malformed JSON and bad fields come back as
// failures; only FieldError is caught, so other exceptions pass through to the caller.
engine::Result<DeviceProfile> DeviceProfile::Parse(std::string_view _text, std::string_view _source) {
    const std::string source(_source);
    json document;
    if (const auto refused = ::json::detail::ParseStrict(_text, document))
        return engine::Result<DeviceProfile>::Failure(source + ": " + *refused);
    try {
        return engine::Result<DeviceProfile>::Success(ReadProfile(document));
    } catch (const FieldError& e) {
        return engine::Result<DeviceProfile>::Failure(source + ": " + e.Text);
    }
}

// Adds to Parse what only a file has: read errors, its path in the messages and a folder that
// relative paths can start from.
engine::Result<DeviceProfile> DeviceProfile::Load(const std::filesystem::path& _path) {
    std::ifstream file(_path, std::ios::binary);
    if (!file)
        return engine::Result<DeviceProfile>::Failure("device profile " + _path.string() +
                                                      ": cannot be read: " + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    // Tells a read that broke off from a file that simply ended, so a truncated text is not passed
    // on as the whole profile.
    if (file.bad())
        return engine::Result<DeviceProfile>::Failure("device profile " + _path.string() + ": read error");
    auto parsed = Parse(text.str(), "device profile " + _path.string());
    // A relative microphone file belongs to the profile, not to the working directory.
    if (parsed) {
        // With the profile in /phones/a.json, ../wav/hum.wav becomes /phones/wav/hum.wav's
        // neighbour path /wav/hum.wav after normalising. Absolute paths stay as they are, and an
        // empty one stays empty, since joining it would yield the folder and look like a chosen
        // file.
        std::string& file = parsed.Value().Audio.Microphone.File;
        if (!file.empty() && std::filesystem::path(file).is_relative())
            file = (_path.parent_path() / file).lexically_normal().string();
    }
    return parsed;
}

} // namespace device
