/*
 * Collects pairs of managed name and native function, then passes them to Mono. Add only stores
 * entries until RegisterAllWithRuntime sets runtimeStarted and registers what is there; from then
 * on Add also registers each new entry itself. One mutex guards both the list and the flag, so an
 * addition that races with the start is registered by one side or the other.
 */
#include "platform/script/InternalCalls.h"

#include <deque>
#include <mutex>

#include "platform/engine/Errors.h"
#include "platform/script/detail/Mono.h"

namespace script {
namespace {
struct Table {
    std::mutex mutex;
    std::deque<InternalCall> entries;  // stable addresses: Mono may keep the name pointer
    bool runtimeStarted = false;
};
// Function-local so static registrations of any translation unit find it constructed.
Table& TheTable() {
    static Table table;
    return table;
}
} // namespace

// The duplicate check runs before anything is stored, so a rejected name leaves the table as it
// was.
bool InternalCalls::Add(std::string _managedName, const void* _function) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    for (const auto& entry : table.entries)
        if (entry.ManagedName == _managedName)
            throw engine::PreconditionError("InternalCalls::Add: \"" + _managedName + "\" is registered twice");
    table.entries.push_back({_managedName, _function});
    // Takes the name from the stored entry, since the parameter's text is gone once Add returns.
    if (table.runtimeStarted) mono_add_internal_call(table.entries.back().ManagedName.c_str(), _function);
    return true;
}

bool InternalCalls::Contains(const std::string& _managedName) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    for (const auto& entry : table.entries)
        if (entry.ManagedName == _managedName) return true;
    return false;
}

// Returns a copy, which callers can walk without holding the lock.
std::vector<InternalCall> InternalCalls::Entries() {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    return {table.entries.begin(), table.entries.end()};
}

void InternalCalls::RegisterAllWithRuntime() {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    table.runtimeStarted = true;
    for (const auto& entry : table.entries) mono_add_internal_call(entry.ManagedName.c_str(), entry.Function);
}

} // namespace script
