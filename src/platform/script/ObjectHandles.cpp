/*
 * Keeps one process-wide table from instance id to an engine reference: Register fills it, Resolve
 * reads it, and entries whose reference has gone null are erased by Resolve or Prune.
 */
#include "platform/script/ObjectHandles.h"

#include <unordered_map>

#include "platform/engine/Ref.h"

namespace script {
namespace {
std::unordered_map<int32_t, engine::Ref<engine::Object>>& Table() {
    static std::unordered_map<int32_t, engine::Ref<engine::Object>> table;
    return table;
}
} // namespace

int32_t ObjectHandles::Register(engine::Object* _object) {
    if (!_object || _object->IsDestroyed()) return 0;
    const int32_t id = _object->GetInstanceID();
    // Registering an object again is harmless, and a stale entry left under the same id is
    // replaced rather than kept.
    Table().insert_or_assign(id, engine::Ref<engine::Object>(_object));
    return id;
}

engine::Object* ObjectHandles::Resolve(int32_t _instanceId) {
    auto& table = Table();
    auto it = table.find(_instanceId);
    if (it == table.end()) return nullptr;
    engine::Object* object = it->second.Get();
    if (!object) table.erase(it);
    return object;
}

std::size_t ObjectHandles::Prune() {
    auto& table = Table();
    std::erase_if(table, [](const auto& _entry) { return _entry.second.IsNull(); });
    return table.size();
}

std::size_t ObjectHandles::Count() { return Table().size(); }

} // namespace script
