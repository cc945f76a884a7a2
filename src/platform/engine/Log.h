#pragma once
// engine::Log: the engine log at information, warning and error (spdlog behind it).
// Thread-safe. Fixed log texts of the system go through here unchanged, so tests
// assert them exactly through a LogCapture.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view _text);
    static void Warning(std::string_view _text);
    static void Error(std::string_view _text);
    static void Write(LogLevel _level, std::string_view _text);

    // Silences the console sink (captures still see every line). Tests and tools use it.
    static void SetConsoleEnabled(bool _enabled);
};

struct LogEntry {
    LogLevel Level;
    std::string Text;
};

// Records every line written while it lives. Captures nest; each sees all lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    bool Contains(LogLevel _level, std::string_view _text) const;       // exact line
    bool ContainsPart(LogLevel _level, std::string_view _part) const;   // substring
    size_t Count(LogLevel _level) const;
    void Clear();

private:
    friend class Log;
    void Append(LogLevel _level, std::string_view _text);
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

} // namespace engine
