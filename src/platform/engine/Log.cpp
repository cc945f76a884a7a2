/*
 * Sends each log line to a coloured stderr console and to every LogCapture registered at that
 * moment. Captures add themselves to one shared state when constructed and leave it when
 * destroyed. Write holds the state's mutex while it takes each capture's own, so code holding a
 * capture's mutex must not log.
 */
#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    // spdlog registers loggers by name and throws on a duplicate, so this may be built only once,
    // which the static in State ensures.
    std::shared_ptr<spdlog::logger> console = spdlog::stderr_color_mt("tessel");
    std::atomic<bool> consoleEnabled{true};

    LogState() { console->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v"); }
};

LogState& State() {
    // Built on first use, and by one thread only, so logging works even during static
    // initialisation.
    static LogState state;
    return state;
}

spdlog::level::level_enum ToSpd(LogLevel _level) {
    switch (_level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

void Log::Info(std::string_view _text) { Write(LogLevel::Info, _text); }
void Log::Warning(std::string_view _text) { Write(LogLevel::Warning, _text); }
void Log::Error(std::string_view _text) { Write(LogLevel::Error, _text); }

void Log::Write(LogLevel _level, std::string_view _text) {
    LogState& state = State();
    if (state.consoleEnabled.load(std::memory_order_relaxed))
        state.console->log(ToSpd(_level), "{}", _text);
    // Held over the whole loop so that a capture being destroyed on another thread waits in its
    // destructor until Append is done with it.
    std::lock_guard lock(state.mutex);
    for (LogCapture* capture : state.captures)
        capture->Append(_level, _text);
}

void Log::SetConsoleEnabled(bool _enabled) { State().consoleEnabled = _enabled; }

LogCapture::LogCapture() {
    std::lock_guard lock(State().mutex);
    State().captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(State().mutex);
    auto& list = State().captures;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogCapture::Append(LogLevel _level, std::string_view _text) {
    std::lock_guard lock(mutex);
    entries.push_back({_level, std::string(_text)});
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(mutex);
    return entries;
}

bool LogCapture::Contains(LogLevel _level, std::string_view _text) const {
    std::lock_guard lock(mutex);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const LogEntry& e) { return e.Level == _level && e.Text == _text; });
}

// For an entry "disk full", the part "disk" matches here but not in Contains. An empty part
// matches any entry of the level.
bool LogCapture::ContainsPart(LogLevel _level, std::string_view _part) const {
    std::lock_guard lock(mutex);
    return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& e) {
        return e.Level == _level && e.Text.find(_part) != std::string::npos;
    });
}

size_t LogCapture::Count(LogLevel _level) const {
    std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [&](const LogEntry& e) { return e.Level == _level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex);
    entries.clear();
}

} // namespace engine
