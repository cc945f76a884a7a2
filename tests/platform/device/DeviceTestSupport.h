/*
 * Replaces the outside conditions that device code depends on with ones a test controls. The
 * folder and environment helpers tie their changes to object lifetime, so cleanup also happens
 * when an assertion leaves a test early. The scheduler keeps its own clock, which moves only in
 * Advance, so delays are tested without waiting.
 */
#pragma once
// Fixtures shared by the device tests: a temporary folder removed afterwards, a scoped
// environment variable, and a scheduler stepped by hand.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace device::testing {

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so it
        // needs a writable buffer.
        std::string pattern = (base && *base ? std::string(base) : std::string("/tmp")) + "/tessel-device-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        path = pattern;
    }
    ~TempFolder() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// Sets (or with nullopt unsets) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* _name, std::optional<std::string> _value) : name(_name) {
        if (const char* old = std::getenv(_name)) previous = old;
        if (_value) setenv(_name, _value->c_str(), 1);
        else unsetenv(_name);
    }
    ~ScopedEnv() {
        if (previous) setenv(name.c_str(), previous->c_str(), 1);
        else unsetenv(name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// Collects scheduled calls; Advance runs those that fall due, in due order.
class ManualScheduler {
public:
    std::function<void(double, std::function<void()>)> Function() {
        // The returned function captures this, so the scheduler must outlive its users.
        return [this](double _seconds, std::function<void()> _call) {
            pending.push_back({now + _seconds, order++, std::move(_call)});
        };
    }
    void Advance(double _seconds) {
        now += _seconds;
        for (;;) {
            auto next = pending.end();
            // The tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1.
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->Due <= now + 1e-9 && (next == pending.end() || it->Due < next->Due ||
                                              (it->Due == next->Due && it->Order < next->Order)))
                    next = it;
            if (next == pending.end()) return;
            // The entry is removed before it runs because the call may schedule more and
            // reallocate the vector; new calls already due run in this same Advance.
            auto call = std::move(next->Call);
            pending.erase(next);
            call();
        }
    }
    size_t Pending() const { return pending.size(); }

private:
    struct Entry {
        double Due;
        int Order;
        std::function<void()> Call;
    };
    std::vector<Entry> pending;
    double now = 0;
    int order = 0;
};

} // namespace device::testing
