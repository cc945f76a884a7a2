/*
 * Turns the command line into a ViewerOptions or into one message that says what is wrong with it.
 * Parse walks the arguments once: the flags are handled in its loop, while options that take a
 * value go through a table of setters, each of which stores its value or returns a complaint.
 * Rules about which options go together are checked after the walk, so the order of the arguments
 * does not matter to them. Nothing is opened or looked up here; a path or address that leads
 * nowhere is not noticed at this stage.
 */
#include "app/ViewerOptions.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>

namespace app {
namespace {

// Upper limit of --frames, inclusive. The complaint below is built from it, but the usage text
// spells the number out, so a change has to be made in both places.
constexpr int kMaxFrames = 1000000;

// Each option that takes a value: what it sets, or the complaint about the value.
using Apply = std::function<std::optional<std::string>(ViewerOptions&, const std::string&)>;

// Built on the first call and shared afterwards. An option that takes a value needs only an entry
// here to be parsed, plus its lines in Usage(). The setters that store any text can rely on Parse
// to have refused an empty value. An empty optional means that the value was accepted.
const std::map<std::string, Apply, std::less<>>& ValueOptions() {
    static const std::map<std::string, Apply, std::less<>> options = {
        {"--data", [](ViewerOptions& _o, const std::string& _v) { _o.DataRoot = _v; return std::optional<std::string>(); }},
        {"--profile", [](ViewerOptions& _o, const std::string& _v) { _o.Profile = _v; return std::optional<std::string>(); }},
        {"--settings", [](ViewerOptions& _o, const std::string& _v) { _o.Settings = _v; return std::optional<std::string>(); }},
        {"--out", [](ViewerOptions& _o, const std::string& _v) { _o.Captures = _v; return std::optional<std::string>(); }},
        {"--window-screenshot", [](ViewerOptions& _o, const std::string& _v) { _o.WindowScreenshot = _v; return std::optional<std::string>(); }},
        {"--open",
         [](ViewerOptions& _o, const std::string& _v) -> std::optional<std::string> {
             // Tells an address from a plain path by the "://" alone: "dino/catalog.json" is
             // turned down here, while which scheme stands before the "://" is not examined.
             if (_v.find("://") == std::string::npos)
                 return "--open needs the address of an experience catalog (http://, https:// or file://), got \"" + _v + "\"";
             _o.OpenUrl = _v;
             return std::nullopt;
         }},
        {"--tour", [](ViewerOptions& _o, const std::string& _v) { _o.TourFile = _v; return std::optional<std::string>(); }},
        {"--camera", [](ViewerOptions& _o, const std::string& _v) { _o.Camera = _v; return std::optional<std::string>(); }},
        {"--frames",
         [](ViewerOptions& _o, const std::string& _v) -> std::optional<std::string> {
             int frames = 0;
             auto [end, error] = std::from_chars(_v.data(), _v.data() + _v.size(), frames);
             // All four tests are needed. "abc" and a number too large for an int set the error;
             // "120x" parses as 120 but stops before the end of the text; "0" and "-5" parse
             // completely and fall to the lower limit; 1000001 falls to the upper one. from_chars
             // skips no blanks and takes no plus sign, so " 5" and "+5" are refused as well.
             if (error != std::errc() || end != _v.data() + _v.size() || frames <= 0 || frames > kMaxFrames)
                 return "--frames needs a number from 1 to " + std::to_string(kMaxFrames) + ", got \"" + _v + "\"";
             // Stored only after the checks, so Frames keeps its default until a valid number
             // comes.
             _o.Frames = frames;
             return std::nullopt;
         }},
    };
    return options;
}

} // namespace

// One string literal, joined by the compiler, so the pointer stays valid for the whole run and the
// caller frees nothing. The text is kept by hand: names, defaults and limits in it are not drawn
// from the option table, and a new or changed option must be described here too.
const char* ViewerOptions::Usage() {
    return "usage: tessel-viewer [--settings FILE] [--data DIR] [--profile FILE] [--out DIR] [--frames N]\n"
           "       tessel-viewer --open URL [--settings FILE] [--data DIR] [--profile FILE] [--out DIR] [--frames N]\n"
           "       tessel-viewer --window [--camera FILE] [--window-screenshot FILE --frames N] [--settings FILE] [--data DIR] [--profile FILE]\n"
           "       tessel-viewer --tour FILE [--camera FILE] [--settings FILE] [--data DIR] [--profile FILE] [--out DIR]\n"
           "Runs the viewer headless on a simulated phone in the simulated living room.\n"
           "Without --open: signs in against the product API of the settings, reads the experience\n"
           "list, runs each listed experience through the experience entry (one PNG of each), then\n"
           "the engine demonstration, and prints a summary.\n"
           "With --open: runs only the experience catalog at URL through the experience entry\n"
           "(no sign-in, no list) and writes its PNG; exit 1 when it does not load or no PNG is written.\n"
           "With --tour: boots the viewer (main scene, root canvas, first page) and runs the scripted\n"
           "session of FILE in stepped time: report.md, wall-times.md, its captures and album/ in --out;\n"
           "exit 1 when a step fails (the step is named on stderr).\n"
           "options:\n"
           "  --settings FILE  the viewer's settings (BaseUrl, ContentBaseUrl, AnalyticsUrl,\n"
           "                   ExtraCaCertificates, ...); each key can be overridden by TESSEL_<KEY>.\n"
           "                   Default: none, environment overrides only; without a BaseUrl the\n"
           "                   server part and the experiences are skipped (the console says so)\n"
           "  --data DIR       the simulated phone's storage (key/value store, package cache, album).\n"
           "                   Default: $TESSEL_DATA_ROOT, else $XDG_DATA_HOME/tessel, else ~/.local/share/tessel\n"
           "  --profile FILE   device profile JSON of the simulated phone (platform, language, screen,\n"
           "                   permissions, capabilities). Default: the built-in reference phone\n"
           "                   (Android, Tessel TR-1, 1080x2400, Simplified Chinese)\n"
           "  --out DIR        where the experiences' PNGs go (one <project>.png each), or the tour's\n"
           "                   report, captures and album. Default: DATA/captures\n"
           "  --frames N       frames to step, 1 to 1000000. Default 180. Without --open: the engine\n"
           "                   demonstration's frames (at 60 per second); with --open: the frames the\n"
           "                   experience runs after it loaded, before its PNG is taken; with\n"
           "                   --window-screenshot: the frames the window runs before its picture\n"
           "  --open URL       an experience's content catalog (http://, https:// or file://); the\n"
           "                   project is the catalog's template that has a text asset <project>Property.\n"
           "                   Default: none (the full run above)\n"
           "  --window         the main scene in a desktop window (needs a display): the phone screen\n"
           "                   scaled to the window; the left mouse button touches, W/S A/D E/Q move and\n"
           "                   the arrows or a right-drag turn the phone. Runs until the window is closed\n"
           "  --window-screenshot FILE  with --window: after --frames frames, writes the window as the\n"
           "                   display shows it (PNG) to FILE and ends; exit 1 when it cannot\n"
           "  --tour FILE      a tour file (JSON, \"format\": \"tessel-tour\"; steps tap, waitPage, waitLog,\n"
           "                   wait, move, turn, pointAt, permission, capture). Default: none\n"
           "  --camera FILE    with --window or --tour: the AR camera sees a video file (MP4; frames at\n"
           "                   its rate, one per frame in a tour) or a V4L2 camera (/dev/video0) instead\n"
           "                   of the simulated living room; no world is loaded. Exit 1 when it does not\n"
           "                   open. Default: none (the simulated world)\n"
           "  --help, -h       this text\n"
           "examples:\n"
           "  tessel-viewer --settings out/demo/settings.json --data out/demo/phone --out out/demo/captures\n"
           "  tessel-viewer --settings out/demo/settings.json --frames 120 --out /tmp/shots \\\n"
           "      --open https://127.0.0.1:8443/content/experiences/dino/android/catalog.json\n"
           "  tessel-viewer --tour samples/tours/empty-page.json --data /tmp/phone --out /tmp/tour\n"
           "exit codes: 0 done, 1 could not run (the message says why), 2 bad arguments\n";
}

// Stops at the first problem and returns only that message. An option given twice is no error: the
// setter runs again and the later value replaces the earlier one.
engine::Result<ViewerOptions> ViewerOptions::Parse(const std::vector<std::string>& _arguments) {
    using R = engine::Result<ViewerOptions>;
    ViewerOptions options;
    for (size_t i = 0; i < _arguments.size(); ++i) {
        const std::string& name = _arguments[i];
        // Only recorded, and the walk goes on, so a wrong argument before or after --help still
        // makes the whole call fail. Acting on the flag is left to the caller.
        if (name == "--help" || name == "-h") {
            options.Help = true;
            continue;
        }
        if (name == "--window") {
            options.Window = true;
            continue;
        }
        // The name must match exactly, so "--out=shots" is an unknown argument; the value has to
        // be the next argument.
        auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) return R::Failure("unknown argument \"" + name + "\"");
        // The bounds test comes first, because the second half reads that next argument. An empty
        // value is refused since the checks after the loop take an empty string to mean that the
        // option was not given.
        if (i + 1 >= _arguments.size() || _arguments[i + 1].empty()) return R::Failure(name + " needs a value");
        // Advancing i consumes the value, so it is not read as an option itself. Whatever follows
        // the name is taken: in "--out --window" the folder is called "--window" and no window is
        // asked for.
        if (auto complaint = option->second(options, _arguments[++i])) return R::Failure(*complaint);
    }
    // From here on the combinations are checked, with every argument already seen:
    // "--window-screenshot a.png --window" is as good as the other way round.
    if (!options.WindowScreenshot.empty() && !options.Window) return R::Failure("--window-screenshot needs --window");
    // This check and the next two leave at most one of --window, --open and --tour set, so the
    // code that picks the mode never has to rank them.
    if (options.Window && !options.OpenUrl.empty()) return R::Failure("--window and --open do not go together");
    if (!options.TourFile.empty() && !options.OpenUrl.empty()) return R::Failure("--tour and --open are two modes, give one");
    if (!options.TourFile.empty() && options.Window) return R::Failure("--tour and --window are two modes, give one");
    // Refuses a camera both in the plain run and together with --open, as neither sets a window or
    // a tour.
    if (!options.Camera.empty() && !options.Window && options.TourFile.empty())
        return R::Failure("--camera needs --window or --tour");
    return R::Success(std::move(options));
}

} // namespace app
