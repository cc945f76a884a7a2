#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/EngineDemo.h"

namespace {

int Usage(const char* _program) {
    std::fprintf(stderr, "usage: %s [--data DIR] [--profile FILE] [--settings FILE] [--out DIR] [--frames N]\n", _program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    app::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return Usage(argv[0]);
        const char* value = argv[++i];
        if (arg == "--data") options.DataRoot = value;
        else if (arg == "--profile") options.Profile = value;
        else if (arg == "--settings") options.Settings = value;
        else if (arg == "--out") options.Captures = value;
        else if (arg == "--frames") {
            char* end = nullptr;
            const long frames = std::strtol(value, &end, 10);
            if (!end || *end != '\0' || frames <= 0 || frames > 1000000) return Usage(argv[0]);
            options.Frames = static_cast<int>(frames);
        } else {
            return Usage(argv[0]);
        }
    }
    return app::RunEngineDemo(options);
}
