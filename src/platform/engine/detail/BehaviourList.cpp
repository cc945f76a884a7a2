/*
 * Keeps behaviours in insertion order, with each one storing its own index under this list's slot
 * number, or a negative value when absent. Adding twice or removing an absent one does nothing.
 */
#include "platform/engine/detail/BehaviourList.h"

#include "platform/engine/Behaviour.h"

namespace engine::detail {

void BehaviourList::Add(Behaviour& _behaviour) {
    if (_behaviour.slots[slot] >= 0) return;
    _behaviour.slots[slot] = static_cast<int32_t>(items.size());
    items.push_back(&_behaviour);
}

void BehaviourList::Remove(Behaviour& _behaviour) {
    const int32_t index = _behaviour.slots[slot];
    if (index < 0) return;
    items[static_cast<size_t>(index)] = nullptr;
    _behaviour.slots[slot] = -1;
    ++holes;
    if (iterating == 0) Compact();
}

bool BehaviourList::Contains(const Behaviour& _behaviour) const { return _behaviour.slots[slot] >= 0; }

// Closes holes in order and rewrites the stored indices: A, null, C becomes A, C, and C's slot
// goes from 2 to 1.
void BehaviourList::Compact() {
    size_t out = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (Behaviour* b = items[i]) {
            b->slots[slot] = static_cast<int32_t>(out);
            items[out++] = b;
        }
    }
    items.resize(out);
    holes = 0;
}

} // namespace engine::detail
