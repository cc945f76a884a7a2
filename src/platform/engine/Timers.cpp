/*
 * Keeps delayed calls in an unsorted list and picks the due ones by scanning. Schedule appends an
 * entry with an absolute due time; the Cancel methods only set a flag, which Run and the queries
 * skip. Run makes the calls one at a time and erases flagged entries at its end, so a call may
 * schedule or cancel freely.
 */
#include "platform/engine/Timers.h"

#include <algorithm>

#include "platform/engine/TypeName.h"
#include "platform/engine/detail/Guarded.h"

namespace engine {

Timers::Id Timers::Schedule(double _now, double _delay, double _interval, std::function<void()> _call,
                            const Object* _owner, std::string _name) {
    const Id id = nextId++;
    Ref<Object> owner(const_cast<Object*>(_owner));
    // A negative delay counts as zero. The owner's identity is stored beside the reference as the
    // key that cancelling and lookup compare.
    entries.push_back(Entry{id, _now + std::max(0.0, _delay), _interval, std::move(_call), _owner != nullptr,
                            owner, owner.Identity(), std::move(_name), false});
    return id;
}

void Timers::Cancel(Id _id) {
    for (Entry& e : entries)
        if (e.TimerId == _id) e.Cancelled = true;
}

// A null owner gives a null key, but the Owned test still keeps unowned calls from matching.
void Timers::Cancel(const Object* _owner, std::string_view _name) {
    const void* key = _owner ? _owner->GetAnchor().get() : nullptr;
    for (Entry& e : entries)
        if (e.Owned && e.OwnerKey == key && e.Name == _name) e.Cancelled = true;
}

void Timers::CancelAll(const Object* _owner) {
    const void* key = _owner ? _owner->GetAnchor().get() : nullptr;
    for (Entry& e : entries)
        if (e.Owned && e.OwnerKey == key) e.Cancelled = true;
}

bool Timers::IsScheduled(const Object* _owner, std::string_view _name) const {
    const void* key = _owner ? _owner->GetAnchor().get() : nullptr;
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return !e.Cancelled && e.Owned && e.OwnerKey == key && e.Name == _name && e.Owner;
    });
}

size_t Timers::Count() const {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [](const Entry& e) { return !e.Cancelled; }));
}

void Timers::Run(double _now) {
    // Calls scheduled while running are not due before the next run: their ids are newer.
    const Id firstNew = nextId;
    // The scan restarts after each call because that call may have added or cancelled entries. It
    // ends because an entry that ran is either cancelled or moved past _now.
    for (;;) {
        Entry* next = nullptr;
        for (Entry& e : entries) {
            if (e.Cancelled || e.TimerId >= firstNew || e.Due > _now) continue;
            if (e.Owned && !e.Owner) { e.Cancelled = true; continue; }
            if (!next || e.Due < next->Due) next = &e;
        }
        if (!next) break;
        std::function<void()> call = next->Call;  // a call may reshape the list
        const bool owned = next->Owned;
        const Ref<Object> owner = next->Owner;
        const std::string name = next->Name;
        if (next->Interval > 0.0) {
            // With Due 1.0 and Interval 0.5, a run at 1.2 sets Due to 1.5 and keeps the beat. A
            // run at 2.2 would leave 1.5 still due, so it becomes 2.7.
            next->Due += next->Interval;
            // Run at most once per frame per timer: a long frame does not replay missed beats.
            if (next->Due <= _now) next->Due = _now + next->Interval;
        } else {
            next->Cancelled = true;
        }
        detail::CallbackScope scope;
        try {
            call();
        } catch (...) {
            // The frame goes on; a repeating call stays scheduled.
            if (!owned) detail::LogUnhandled("a delayed call");
            else if (const Object* o = owner.Get()) detail::LogUnhandled(TypeNameOf(*o) + ".Invoke '" + name + "'");
            else detail::LogUnhandled("a delayed call '" + name + "' of a destroyed object");
        }
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.Cancelled; }),
                  entries.end());
}

} // namespace engine
