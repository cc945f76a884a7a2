#pragma once
// engine::Timers: delayed and repeating calls on the engine clock (scaled time), run in the
// frame phase "tweens and delayed calls". Calls may belong to an owner object and carry a
// name (a behaviour's named delayed calls); an owned call is dropped once its owner is
// destroyed. Scheduling or cancelling from inside a call is allowed. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Ref.h"

namespace engine {

class Timers {
public:
    using Id = uint64_t;

    // _interval <= 0: once after _delay. Otherwise first after _delay, then every _interval.
    Id Schedule(double _now, double _delay, double _interval, std::function<void()> _call,
                const Object* _owner = nullptr, std::string _name = {});
    void Cancel(Id _id);
    void Cancel(const Object* _owner, std::string_view _name);
    void CancelAll(const Object* _owner);
    bool IsScheduled(const Object* _owner, std::string_view _name) const;
    size_t Count() const;

    // Runs every call that is due at _now, in due order (ties: scheduling order).
    void Run(double _now);

private:
    struct Entry {
        Id TimerId;
        double Due;
        double Interval;
        std::function<void()> Call;
        bool Owned;
        Ref<Object> Owner;
        const void* OwnerKey;
        std::string Name;
        bool Cancelled;
    };
    std::vector<Entry> entries;
    Id nextId = 1;
};

} // namespace engine
