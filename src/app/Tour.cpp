#include "app/Tour.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/MainSceneBoot.h"
#include "app/Stepping.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/json/detail/FieldError.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::json::detail::Fail;

// A boot waits at most this many settled frames for each of its loads.
constexpr long kBootFrames = 1200;

struct StepRecord {
    std::string Description;
    long Frames = 0;
    double Seconds = 0.0;
    double WallMilliseconds = 0.0;
    TourOutcome Outcome;
};

std::string Cell(std::string _text) {
    for (size_t at = 0; (at = _text.find('|', at)) != std::string::npos; at += 2) _text.replace(at, 1, "\\|");
    return _text;
}

std::string Fixed(double _value, int _digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", _digits, _value);
    return text;
}

std::string StepName(size_t _index, const StepRecord& _step) {
    return "step " + std::to_string(_index + 1) + " (" + _step.Description + ")";
}

bool WriteText(const fs::path& _file, const std::string& _text) {
    std::ofstream out(_file, std::ios::binary);
    out << _text;
    return static_cast<bool>(out);
}

std::string Report(const std::string& _tour, const std::vector<StepRecord>& _steps, size_t _total, const std::string& _failure) {
    std::string text = "# Tour " + _tour + "\n\n| # | step | frames | seconds | result |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < _steps.size(); ++i)
        text += "| " + std::to_string(i + 1) + " | " + Cell(_steps[i].Description) + " | " + std::to_string(_steps[i].Frames) +
                " | " + Fixed(_steps[i].Seconds, 3) + " | " + (_steps[i].Outcome.Passed ? "ok: " : "FAILED: ") +
                Cell(_steps[i].Outcome.Text) + " |\n";
    text += "\n";
    if (!_failure.empty()) text += "Result: failed at " + _failure + "\n";
    else text += "Result: passed, " + std::to_string(_total) + " steps\n";
    return text;
}

std::string WallTimes(const std::vector<StepRecord>& _steps, double _bootMilliseconds) {
    std::string text = "# Wall-clock times (differ between runs)\n\n| # | step | ms |\n|---|---|---|\n| 0 | boot | " +
                       Fixed(_bootMilliseconds, 1) + " |\n";
    for (size_t i = 0; i < _steps.size(); ++i)
        text += "| " + std::to_string(i + 1) + " | " + Cell(_steps[i].Description) + " | " + Fixed(_steps[i].WallMilliseconds, 1) + " |\n";
    return text;
}

// The album's photos and videos, copied; a note per file that could not be.
void CopyAlbum(const fs::path& _album, const fs::path& _to) {
    std::error_code error;
    if (!fs::is_directory(_album, error)) return;
    fs::create_directories(_to, error);
    fs::copy(_album, _to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) std::fprintf(stderr, "tessel-viewer: the album was not copied: %s\n", error.message().c_str());
}

double MillisecondsSince(std::chrono::steady_clock::time_point _start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
}

} // namespace

engine::Result<TourFile> TourFile::Parse(std::string_view _text, const std::string& _source) {
    using R = engine::Result<TourFile>;
    json document;
    if (auto refused = ::json::detail::ParseStrict(_text, document)) return R::Failure("tour " + _source + ": " + *refused);
    TourFile tour;
    try {
        if (!document.is_object()) Fail("", "an object", document);
        for (const auto& [key, value] : document.items())
            if (key != "format" && key != "version" && key != "store" && key != "steps") Fail(key, "is not a field of a tour");
        if (document.value("format", json()) != "tessel-tour") Fail("format", "must be \"tessel-tour\"");
        if (document.value("version", json()) != 1) Fail("version", "must be 1");
        if (auto store = document.find("store"); store != document.end()) {
            if (!store->is_object()) Fail("store", "an object of texts", *store);
            for (const auto& [key, value] : store->items()) {
                if (!value.is_string()) Fail("store." + key, "a text", value);
                tour.Store.emplace_back(key, value.get<std::string>());
            }
        }
        auto steps = document.find("steps");
        if (steps == document.end() || !steps->is_array() || steps->empty())
            Fail("steps", "a non-empty array of steps", steps == document.end() ? json() : *steps);
        for (size_t i = 0; i < steps->size(); ++i) {
            const std::string where = "steps[" + std::to_string(i) + "]";
            const json& step = (*steps)[i];
            if (!step.is_object()) Fail(where, "an object", step);
            auto kind = step.find("do");
            if (kind == step.end() || !kind->is_string()) Fail(where + ".do", "the step's kind", kind == step.end() ? json() : *kind);
            auto factory = TourStepKinds().find(kind->get<std::string>());
            if (factory == TourStepKinds().end()) {
                std::string known;
                for (const auto& [name, make] : TourStepKinds()) known += (known.empty() ? "" : ", ") + name;
                Fail(where + ".do", "one of " + known, *kind);
            }
            TourStep made = factory->second(step, where);
            if (auto name = step.find("name"); name != step.end()) {
                if (!name->is_string()) Fail(where + ".name", "a text", *name);
                made.Description = name->get<std::string>() + ": " + made.Description;
            }
            tour.Steps.push_back(std::move(made));
        }
    } catch (const ::json::detail::FieldError& _error) {
        return R::Failure("tour " + _source + ": " + _error.Text);
    }
    return R::Success(std::move(tour));
}

engine::Result<TourFile> TourFile::Load(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    if (!in) return engine::Result<TourFile>::Failure("tour " + _file.string() + ": cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text, _file.string());
}

int RunTour(const ViewerOptions& _options) {
    auto tour = TourFile::Load(_options.TourFile);
    if (!tour.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", tour.Error().c_str());
        return 1;
    }
    engine::LogCapture log;
    engine::Engine engine;
    const auto bootStart = std::chrono::steady_clock::now();
    auto phone = PhoneBoot::Start(engine, _options);
    if (!phone.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", phone.Error().c_str());
        return 1;
    }
    for (const auto& [key, value] : tour.Value().Store)
        if (auto stored = phone.Value()->Phone().GetStore().App().SetString(key, value); !stored.Ok()) {
            std::fprintf(stderr, "tessel-viewer: the store value %s: %s\n", key.c_str(), stored.Error().c_str());
            return 1;
        }
    const fs::path album = phone.Value()->Phone().GetDataRoot().AlbumPath();
    const fs::path out = _options.Captures.empty() ? phone.Value()->Phone().GetDataRoot().Root() / "captures" : _options.Captures;
    std::error_code error;
    fs::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "tessel-viewer: --out %s cannot be made: %s\n", out.string().c_str(), error.message().c_str());
        return 1;
    }
    int code = 0;
    {
        auto boot = MainSceneBoot::Start(engine, {MainSceneBoot::SampleWorld(), true, SettledStepper(engine, kBootFrames), _options.Camera});
        if (!boot.Ok()) {
            std::fprintf(stderr, "tessel-viewer: %s\n", boot.Error().c_str());
            return 1;
        }
        const double bootMilliseconds = MillisecondsSince(bootStart);
        // Steps count from here: what the boot took is not part of the report.
        TourContext context{engine, *boot.Value(), out, log, log.Entries().size()};
        std::vector<StepRecord> records;
        std::string failure;
        for (TourStep& step : tour.Value().Steps) {
            StepRecord record;
            record.Description = step.Description;
            const long frames = static_cast<long>(engine.GetClock().FrameCount());
            const double seconds = engine.GetClock().UnscaledTime();
            const auto start = std::chrono::steady_clock::now();
            record.Outcome = step.Run(context);
            record.WallMilliseconds = MillisecondsSince(start);
            record.Frames = static_cast<long>(engine.GetClock().FrameCount()) - frames;
            record.Seconds = engine.GetClock().UnscaledTime() - seconds;
            records.push_back(record);
            std::printf("  %s: %s%s\n", StepName(records.size() - 1, record).c_str(), record.Outcome.Passed ? "" : "FAILED: ",
                        record.Outcome.Text.c_str());
            if (!record.Outcome.Passed) {
                failure = StepName(records.size() - 1, record) + ": " + record.Outcome.Text;
                break;
            }
        }
        const bool written = WriteText(out / "report.md", Report(_options.TourFile.filename().string(), records,
                                                                 tour.Value().Steps.size(), failure)) &&
                             WriteText(out / "wall-times.md", WallTimes(records, bootMilliseconds));
        CopyAlbum(album, out / "album");
        if (!written) {
            std::fprintf(stderr, "tessel-viewer: the report could not be written to %s\n", out.string().c_str());
            code = 1;
        }
        if (!failure.empty()) {
            std::fprintf(stderr, "tessel-viewer: %s\n", failure.c_str());
            code = 1;
        }
    }
    return code;
}

} // namespace app
