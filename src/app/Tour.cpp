/*
 * Turns a JSON tour into a checked list of steps, plays them one after the other on a booted app
 * and writes what happened as Markdown. Parse builds each step through the factory registered for
 * its "do" kind, so a wrong field is reported before the engine exists. RunTour then boots the
 * phone and the scene, runs the steps in order and fills one StepRecord for each step it reaches.
 * Report and WallTimes only format those records. The captured log is shared by the whole run: an
 * index into it marks where a step's lines begin.
 */
#include "app/Tour.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/MainSceneBoot.h"
#include "app/ScreenPng.h"
#include "app/Stepping.h"
#include "app/TourStepSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/json/detail/FieldError.h"
#include "platform/settings/Settings.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::json::detail::Fail;

// A boot waits at most this many settled frames for each of its loads.
constexpr long kBootFrames = 1200;

// Made for each step that RunTour reaches, skipped and failed ones included. Frames and Seconds
// are differences of the engine's clock taken around the step, WallMilliseconds is real time.
// Steps after a failed one have no record.
struct StepRecord {
    std::string Description;
    long Frames = 0;
    double Seconds = 0.0;
    double WallMilliseconds = 0.0;
    TourOutcome Outcome;
    std::string Screenshot;               // a file in --out, or none
    std::vector<engine::LogEntry> Log;    // what the app logged during the step
};

// The report's facts that are not steps.
struct ReportSetup {
    std::string Tour;
    // Adds the real-time column and a second paragraph to the report, so that a tour without a
    // server keeps a text that repeats.
    bool Server = false;                  // it talks to tessel-server: frames and times vary
    std::vector<engine::LogEntry> BootLog;
};

// At most this many log lines of one step go into the report; the rest are counted.
constexpr size_t kLogLinesPerStep = 60;

const char* LevelName(engine::LogLevel _level) {
    switch (_level) {
    case engine::LogLevel::Warning: return "warning";
    case engine::LogLevel::Error: return "error";
    default: return "info";
    }
}

// Log lines as a block; the run's folders are replaced so that reports compare between runs.
std::string LogBlock(const std::vector<engine::LogEntry>& _lines) {
    // The folder names are already replaced when the lines arrive here: linesSince in RunTour does
    // it through Anonymous.
    if (_lines.empty()) return "Nothing logged.\n";
    std::string text = "```\n";
    for (size_t i = 0; i < _lines.size() && i < kLogLinesPerStep; ++i)
        text += std::string("[") + LevelName(_lines[i].Level) + "] " + _lines[i].Text + "\n";
    text += "```\n";
    // With 75 lines the block shows the first 60 and this adds "(15 more lines)". It stands after
    // the closing fence, so it doesn't read as something the app logged.
    if (_lines.size() > kLogLinesPerStep) text += "(" + std::to_string(_lines.size() - kLogLinesPerStep) + " more lines)\n";
    return text;
}


// Escapes the bars that would otherwise split a table cell. "a|b" becomes "a\|b": the bar is found
// at 1 and the search goes on at 3, past both the backslash and the bar. Advancing by less would
// find the same bar again without end.
std::string Cell(std::string _text) {
    for (size_t at = 0; (at = _text.find('|', at)) != std::string::npos; at += 2) _text.replace(at, 1, "\\|");
    return _text;
}

// Skipped has to be tested first, because RunTour gives a skipped step an outcome that also counts
// as passed.
std::string ResultCell(const TourOutcome& _outcome) {
    return std::string(_outcome.Skipped ? "skipped: " : _outcome.Passed ? "ok: " : "FAILED: ") + Cell(_outcome.Text);
}

// The precision comes from _digits, so Fixed(0.05, 3) gives "0.050". snprintf never writes past
// the buffer: a text over 31 characters is cut.
std::string Fixed(double _value, int _digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", _digits, _value);
    return text;
}

// _index counts from 0 and the name from 1, which matches the report's headings, where 0 is the
// boot.
std::string StepName(size_t _index, const StepRecord& _step) {
    return "step " + std::to_string(_index + 1) + " (" + _step.Description + ")";
}

// A file that can't be opened leaves the stream failed, so the insertion does nothing and the
// result is false. Binary mode keeps "\n" as one byte on every platform.
bool WriteText(const fs::path& _file, const std::string& _text) {
    std::ofstream out(_file, std::ios::binary);
    out << _text;
    return static_cast<bool>(out);
}

// Depends only on its arguments, so equal records give equal text. After a failure _steps is
// shorter than the tour; _total, the tour's full number of steps, is used only in the line for a
// passed run.
std::string Report(const ReportSetup& _setup, const std::vector<StepRecord>& _steps, size_t _total, const std::string& _failure) {
    std::string text = "# Tour " + _setup.Tour + "\n\n";
    text += "Frames and seconds are the engine's stepped time (60 frames a second): every frame waits for the "
            "engine's background work, so a tour of the built-in pages repeats exactly.";
    if (_setup.Server)
        text += " This tour talks to tessel-server: every frame also waits for the replies to the requests sent "
                "before it, but WebSocket messages, the recorder and the built-in browser run in real time, so the "
                "frames some steps take and the real milliseconds differ between runs.";
    text += "\n\n";
    // The header's columns have to match the row built below: both add "real ms" under the same
    // Server condition, six columns with it and five without.
    text += _setup.Server ? "| # | step | frames | seconds | real ms | result |\n|---|---|---|---|---|---|\n"
                          : "| # | step | frames | seconds | result |\n|---|---|---|---|---|\n";
    for (size_t i = 0; i < _steps.size(); ++i)
        text += "| " + std::to_string(i + 1) + " | " + Cell(_steps[i].Description) + " | " + std::to_string(_steps[i].Frames) +
                " | " + Fixed(_steps[i].Seconds, 3) + " | " + (_setup.Server ? Fixed(_steps[i].WallMilliseconds, 0) + " | " : "") +
                ResultCell(_steps[i].Outcome) + " |\n";
    text += "\n";
    if (!_failure.empty()) text += "Result: failed at " + _failure + "\n";
    else text += "Result: passed, " + std::to_string(_total) + " steps\n";

    text += "\n## Steps\n\n### 0. boot\n\n" + LogBlock(_setup.BootLog);
    // Gathered while the step sections are written and printed last. It takes errors from the full
    // log of a step, also those that LogBlock cut off after its limit.
    std::string errors;
    for (size_t i = 0; i < _steps.size(); ++i) {
        const StepRecord& step = _steps[i];
        text += "\n### " + std::to_string(i + 1) + ". " + step.Description + "\n\n" + ResultCell(step.Outcome) + " (" +
                std::to_string(step.Frames) + " frames, " + Fixed(step.Seconds, 3) + " s)\n\n";
        if (!step.Screenshot.empty()) text += "![step " + std::to_string(i + 1) + "](" + step.Screenshot + ")\n\n";
        text += LogBlock(step.Log);
        for (const engine::LogEntry& line : step.Log)
            if (line.Level == engine::LogLevel::Error) errors += "- step " + std::to_string(i + 1) + ": " + line.Text + "\n";
    }
    // Boot errors are put in front, since the boot ran before the steps whose errors are already
    // in the text.
    for (const engine::LogEntry& line : _setup.BootLog)
        if (line.Level == engine::LogLevel::Error) errors = "- boot: " + line.Text + "\n" + errors;
    text += "\n## Errors in the log\n\n" + (errors.empty() ? std::string("None.\n") : errors);
    return text;
}

// Real times go into a text of their own, so that they don't make two otherwise equal reports
// differ. Row 0 is the boot, which keeps the step numbers the same as in the report.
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
    // A phone without an album folder is no error: nothing is copied and no empty folder is made.
    if (!fs::is_directory(_album, error)) return;
    fs::create_directories(_to, error);
    // The output folder may hold the album of an earlier run; without overwrite_existing a file
    // that is already there would be an error. This call also resets error, so the message below
    // is about the copy. A failed copy is only noted and leaves the exit code as it is.
    fs::copy(_album, _to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) std::fprintf(stderr, "tessel-viewer: the album was not copied: %s\n", error.message().c_str());
}

// A log line with the run's own folders named as such, so that two runs' reports compare.
std::string Anonymous(std::string _text, const fs::path& _data, const fs::path& _out) {
    // The output folder goes first because by default it lies inside the data folder. With data at
    // /d and output at /d/captures, "/d/captures/a.png" becomes "<out>/a.png"; the other order
    // would give "<data>/captures/a.png". An empty folder is passed over, since an empty text is
    // found at every position and the loop would not end. Moving on by the length of the name
    // keeps a folder called "out" from being found again within "<out>".
    for (const auto& [folder, name] : {std::pair{_out.string(), "<out>"}, std::pair{_data.string(), "<data>"}})
        for (size_t at = 0; !folder.empty() && (at = _text.find(folder, at)) != std::string::npos; at += std::strlen(name))
            _text.replace(at, folder.size(), name);
    return _text;
}

// Uses the steady clock, so a change of the system time during a run doesn't distort the result.
double MillisecondsSince(std::chrono::steady_clock::time_point _start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
}

} // namespace

// The first wrong field ends the parse: Fail leaves by a FieldError, caught below and turned into
// a Failure that names the source. The code after each check relies on Fail not returning. No
// partly read tour gets out.
engine::Result<TourFile> TourFile::Parse(std::string_view _text, const std::string& _source) {
    using R = engine::Result<TourFile>;
    json document;
    if (auto refused = ::json::detail::ParseStrict(_text, document)) return R::Failure("tour " + _source + ": " + *refused);
    TourFile tour;
    try {
        if (!document.is_object()) Fail("", "an object", document);
        // Unknown fields are refused, so a misspelt "screenshot" is reported instead of quietly
        // leaving the pictures off.
        for (const auto& [key, value] : document.items())
            if (key != "format" && key != "version" && key != "store" && key != "steps" && key != "screenshots")
                Fail(key, "is not a field of a tour");
        // A missing field reads as null, which equals neither the text nor the number, so missing
        // and wrong values get the same message.
        if (document.value("format", json()) != "tessel-tour") Fail("format", "must be \"tessel-tour\"");
        if (document.value("version", json()) != 1) Fail("version", "must be 1");
        if (auto store = document.find("store"); store != document.end()) {
            if (!store->is_object()) Fail("store", "an object of texts", *store);
            for (const auto& [key, value] : store->items()) {
                if (!value.is_string()) Fail("store." + key, "a text", value);
                tour.Store.emplace_back(key, value.get<std::string>());
            }
        }
        if (auto screenshots = document.find("screenshots"); screenshots != document.end()) {
            if (!screenshots->is_boolean()) Fail("screenshots", "true or false", *screenshots);
            tour.Screenshots = screenshots->get<bool>();
        }
        auto steps = document.find("steps");
        if (steps == document.end() || !steps->is_array() || steps->empty())
            Fail("steps", "a non-empty array of steps", steps == document.end() ? json() : *steps);
        // Messages count from 0 as JSON does: "steps[2].do" is about the step that the report
        // calls 3.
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
            // The factory checks the fields of its own kind and may call Fail too. The fields read
            // after it, the name and the two conditions, apply to steps of every kind.
            TourStep made = factory->second(step, where);
            // The name goes in front and the generated text stays: "open menu" on a swipe gives
            // "open menu: swipe left across ...".
            if (auto name = step.find("name"); name != step.end()) {
                if (!name->is_string()) Fail(where + ".name", "a text", *name);
                made.Description = name->get<std::string>() + ": " + made.Description;
            }
            // An empty page is refused because RunTour takes an empty IfDrawn or IfNotDrawn to
            // mean that there is no condition. A step may carry both, and then runs only when both
            // hold.
            for (const auto& [key, into] : {std::pair{"ifDrawn", &made.IfDrawn}, std::pair{"ifNotDrawn", &made.IfNotDrawn}})
                if (auto page = step.find(key); page != step.end()) {
                    if (!page->is_string() || page->get<std::string>().empty()) Fail(where + "." + key, "a page's catalog key", *page);
                    *into = page->get<std::string>();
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
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function called text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(text, _file.string());
}

// Returns 1 without a report when the tour can't be read or something fails before the first step.
// From the first step on, a failure still leads to the report and the album copy before 1 is
// returned.
int RunTour(const ViewerOptions& _options) {
    auto tour = TourFile::Load(_options.TourFile);
    if (!tour.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", tour.Error().c_str());
        return 1;
    }
    // Declared before the engine, so that it catches what the boot logs and is destroyed after the
    // engine.
    engine::LogCapture log;
    engine::Engine engine;
    const auto bootStart = std::chrono::steady_clock::now();
    auto phone = PhoneBoot::Start(engine, _options);
    if (!phone.Ok()) {
        std::fprintf(stderr, "tessel-viewer: %s\n", phone.Error().c_str());
        return 1;
    }
    // The phone's store exists at this point but the main scene hasn't started, so the scene's
    // start already finds these values. One value that can't be stored ends the run.
    for (const auto& [key, value] : tour.Value().Store)
        if (auto stored = phone.Value()->Phone().GetStore().App().SetString(key, value); !stored.Ok()) {
            std::fprintf(stderr, "tessel-viewer: the store value %s: %s\n", key.c_str(), stored.Error().c_str());
            return 1;
        }
    const fs::path album = phone.Value()->Phone().GetDataRoot().AlbumPath();
    // The default lies inside the data root, which is why Anonymous replaces the output folder
    // first.
    const fs::path out = _options.Captures.empty() ? phone.Value()->Phone().GetDataRoot().Root() / "captures" : _options.Captures;
    std::error_code error;
    fs::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "tessel-viewer: --out %s cannot be made: %s\n", out.string().c_str(), error.message().c_str());
        return 1;
    }
    int code = 0;
    {
        // Each load of the boot may take up to kBootFrames settled frames, 20 seconds at 60 frames
        // a second. The enclosing block destroys the scene boot before the phone, the engine and
        // the log it runs on.
        auto boot = MainSceneBoot::Start(engine, {MainSceneBoot::SampleWorld(), true, SettledStepper(engine, kBootFrames), _options.Camera});
        if (!boot.Ok()) {
            std::fprintf(stderr, "tessel-viewer: %s\n", boot.Error().c_str());
            return 1;
        }
        const double bootMilliseconds = MillisecondsSince(bootStart);
        const fs::path dataRoot = phone.Value()->Phone().GetDataRoot().Root();
        // Copies the entries from index _from to the end, with the folders replaced. It works on
        // one copy of the list, so lines logged meanwhile don't disturb the loop.
        const auto linesSince = [&](size_t _from) {
            std::vector<engine::LogEntry> lines;
            const auto entries = log.Entries();
            for (size_t i = _from; i < entries.size(); ++i) lines.push_back({entries[i].Level, Anonymous(entries[i].Text, dataRoot, out)});
            return lines;
        };
        // A non-empty BaseUrl setting makes this a server tour. Everything logged up to here
        // counts as the boot's log.
        ReportSetup setup{_options.TourFile.filename().string(), !settings::Settings::Current().Get("BaseUrl").empty(),
                          linesSince(0)};
        // Steps count from here: what the boot took is not part of the report.
        TourContext context{engine, *boot.Value(), out, log, log.Entries().size()};
        std::vector<StepRecord> records;
        std::string failure;
        for (TourStep& step : tour.Value().Steps) {
            StepRecord record;
            record.Description = step.Description;
            // The starting values are taken before the conditions are looked at, so a skipped step
            // is recorded with 0 frames and 0 seconds.
            const long frames = static_cast<long>(engine.GetClock().FrameCount());
            const double seconds = engine.GetClock().UnscaledTime();
            const size_t logged = log.Entries().size();
            const auto start = std::chrono::steady_clock::now();
            // Otherwise a step that captures nothing would be given the picture of an earlier one.
            context.Captured.clear();
            // The conditions are judged when the step's turn comes, so earlier steps decide them.
            // A step that is skipped counts as passed and the tour goes on.
            if (!step.IfDrawn.empty() && !tour::IsDrawn(step.IfDrawn))
                record.Outcome = {true, step.IfDrawn + " is not drawn yet", true};
            else if (!step.IfNotDrawn.empty() && tour::IsDrawn(step.IfNotDrawn))
                record.Outcome = {true, step.IfNotDrawn + " is drawn", true};
            else
                record.Outcome = step.Run(context);
            // Time, frames and log are taken before the automatic picture below, whose extra frame
            // therefore isn't counted in the step.
            record.WallMilliseconds = MillisecondsSince(start);
            record.Frames = static_cast<long>(engine.GetClock().FrameCount()) - frames;
            record.Seconds = engine.GetClock().UnscaledTime() - seconds;
            record.Log = linesSince(logged);
            // A failed step gets its picture too, as the failure is handled only afterwards. A
            // capture the step made itself is used in place of a second one.
            if (!record.Outcome.Skipped && tour.Value().Screenshots) {
                if (!context.Captured.empty()) {
                    record.Screenshot = context.Captured;
                } else {
                    char name[32];
                    // The record isn't in the list yet, so size() + 1 is this step's number:
                    // step-01.png for the first, step-100.png for the hundredth. The bare name
                    // works as a link because report.md lies in the same folder.
                    std::snprintf(name, sizeof name, "step-%02zu.png", records.size() + 1);
                    StepSettled(engine);  // the frame the picture shows is settled like every other
                    // If the picture can't be saved the name stays empty, and Report leaves the
                    // image out.
                    if (SaveScreenPng(out / name).Ok()) record.Screenshot = name;
                }
            }
            records.push_back(record);
            std::printf("  %s: %s%s\n", StepName(records.size() - 1, record).c_str(),
                        record.Outcome.Skipped ? "skipped: " : record.Outcome.Passed ? "" : "FAILED: ", record.Outcome.Text.c_str());
            if (!record.Outcome.Passed) {
                // A non-empty failure is also what makes Report and the exit code treat the tour
                // as failed. The record was added before, so the failing step is the last row of
                // the table.
                failure = StepName(records.size() - 1, record) + ": " + record.Outcome.Text;
                break;
            }
        }
        // If report.md can't be written, wall-times.md isn't tried.
        const bool written = WriteText(out / "report.md", Report(setup, records, tour.Value().Steps.size(), failure)) &&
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
