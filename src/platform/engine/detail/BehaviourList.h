#pragma once
// A per-phase list of behaviours (engine-internal). The list owns nothing; each behaviour
// keeps its slot so removal is O(1). Removal during iteration leaves a hole that is
// compacted afterwards; additions during iteration wait for the next pass.
#include <cstddef>
#include <vector>

namespace engine {
class Behaviour;
}

namespace engine::detail {

class BehaviourList {
public:
    explicit BehaviourList(int _slot) : slot(_slot) {}
    void Add(Behaviour& _behaviour);
    void Remove(Behaviour& _behaviour);
    bool Contains(const Behaviour& _behaviour) const;
    size_t Size() const { return items.size() - holes; }

    template <class F>
    void ForEach(F&& _fn) {
        ++iterating;
        const size_t count = items.size();
        for (size_t i = 0; i < count; ++i)
            if (Behaviour* b = items[i]) _fn(*b);
        --iterating;
        if (iterating == 0 && holes != 0) Compact();
    }

private:
    void Compact();
    std::vector<Behaviour*> items;
    int slot;
    size_t holes = 0;
    int iterating = 0;
};

} // namespace engine::detail
