// tessel-pack: builds experience packages and catalogs, the picture library and the app's
// built-in catalog (docs/tessel-pack.md). Exit codes: 0 packed, 1 input refused or output
// not writable (the message names the file), 2 bad arguments.
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BuiltinPacker.h"
#include "ExperiencePacker.h"
#include "PictureLibraryPacker.h"
#include "SamplesPacker.h"
#include "ScriptCompiler.h"

namespace {

using Packer = std::function<engine::Result<pack::PackReport>(const std::filesystem::path&, const std::filesystem::path&)>;

// Built on first use and returned by reference, so iterators from separate calls belong to the
// same map and main can compare them with end().
const std::map<std::string, Packer>& Modes() {
    static const std::map<std::string, Packer> modes = {
        {"experience", pack::PackExperience},
        {"pictures", pack::PackPictures},
        {"builtin", pack::PackBuiltin},
        {"samples", pack::PackSamples},
    };
    return modes;
}

// Goes to stdout when help is asked for and to stderr after a bad command line. A new entry in
// Modes needs its line here too.
const char* Usage() {
    return "usage: tessel-pack MODE DIR --out OUT [--mcs PATH] [--api PATH]\n"
           "Builds what tessel-server publishes and what the app carries; stdout lists each file\n"
           "written as \"wrote FILE\", problems go to stderr as \"tessel-pack: FILE: problem\".\n"
           "modes:\n"
           "  experience DIR   an experience folder -> OUT/experiences/<project>/<platform>/catalog.json + package\n"
           "  pictures DIR     a picture folder -> OUT/nimbo/project/mono/resource/android/referenceimagelibrary.json + .bundle\n"
           "  builtin DIR      the app's assets folder -> OUT/catalog.json + package\n"
           "  samples DIR      DIR/experiences/* and DIR/pictures, as above\n"
           "options:\n"
           "  --out OUT    the output folder (required; no default). Only the files named above\n"
           "               and superseded packages of the same project are touched\n"
           "  --mcs PATH   the C# compiler for an experience's scripts/ (default: mcs on PATH)\n"
           "  --api PATH   the Tessel.Api.dll scripts compile against (default: this build's)\n"
           "  --help, -h   this text\n"
           "examples:\n"
           "  tessel-pack samples samples --out build/Debug/content\n"
           "  tessel-pack experience samples/experiences/dino --out /tmp/content\n"
           "exit codes: 0 packed, 1 input refused or output not writable, 2 bad arguments\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help counts only as the sole argument; next to others, "--help" is refused as an unknown
    // option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << Usage();
        return 0;
    }
    std::vector<std::string> positional;
    std::string out;
    // Starts from the current settings, so an option that is not given leaves its default in
    // place.
    pack::ScriptToolchain toolchain = pack::CurrentScriptToolchain();
    for (size_t i = 0; i < arguments.size(); ++i) {
        // An option matches only if a value follows, and the increment consumes that value
        // whatever it looks like. A trailing "--out" therefore falls through to the "--" branch
        // and is reported as incomplete. When an option is repeated, the last value wins.
        if (arguments[i] == "--out" && i + 1 < arguments.size()) {
            out = arguments[++i];
        } else if (arguments[i] == "--mcs" && i + 1 < arguments.size()) {
            toolchain.Mcs = arguments[++i];
        } else if (arguments[i] == "--api" && i + 1 < arguments.size()) {
            toolchain.ApiAssembly = arguments[++i];
        } else if (arguments[i].rfind("--", 0) == 0) {
            std::cerr << "tessel-pack: unknown or incomplete option '" << arguments[i] << "'\n" << Usage();
            return 2;
        } else {
            // Order among options does not matter: "samples DIR --out X" and "--out X samples DIR"
            // give the same two positionals.
            positional.push_back(arguments[i]);
        }
    }
    // The empty test must come first, since positional[0] does not exist without arguments. An
    // unknown mode gives the same end iterator, so one check below covers both.
    auto mode = positional.empty() ? Modes().end() : Modes().find(positional[0]);
    if (mode == Modes().end() || positional.size() != 2 || out.empty()) {
        std::cerr << "tessel-pack: expected a mode, a folder and --out OUT\n" << Usage();
        return 2;
    }
    // Packers receive only the input and output paths, so the toolchain has to be set before the
    // mode runs.
    pack::SetScriptToolchain(toolchain);
    auto report = mode->second(positional[1], out);
    // The error text is expected to name the file, as this line adds only the program's name.
    if (!report) {
        std::cerr << "tessel-pack: " << report.Error() << "\n";
        return 1;
    }
    // Notes do not change the exit code, and they go to stderr so that stdout holds nothing but
    // the "wrote" lines.
    for (const auto& note : report->Notes) std::cerr << "tessel-pack: note: " << note << "\n";
    for (const auto& file : report->Written) std::cout << "wrote " << file.string() << "\n";
    return 0;
}
