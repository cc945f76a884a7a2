#pragma once
// The engine's scheduler of frame-stepped routines (engine-internal).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace engine::detail {

struct RoutineState {
    uint64_t Id = 0;
    Behaviour* HostRaw = nullptr;
    Ref<Object> Host;
    Routine::Handle Root;
    std::coroutine_handle<> Leaf;
    RoutineWait Wait = RoutineWait::None;
    int64_t ReadyFrame = 0;
    double Until = 0.0;
    std::function<bool()> Condition;
    bool Finished = false;
    bool Stopped = false;
    bool InEndOfFrame = false;
};

class RoutineRunner {
public:
    RoutineRunner() = default;
    RoutineRunner(const RoutineRunner&) = delete;
    ~RoutineRunner();

    RoutineHandle Start(Behaviour& _host, Routine _routine);
    void Stop(uint64_t _id);
    void StopAll(const Behaviour& _host);
    bool IsRunning(uint64_t _id) const;
    size_t Count() const;

    // Resume every routine whose wait of the given phase is over, then free finished frames.
    void RunFrame(int64_t _frame, double _time);
    void RunEndOfFrame(int64_t _frame);

private:
    void Resume(RoutineState& _state);
    void Sweep();
    std::vector<std::unique_ptr<RoutineState>> states;
    uint64_t nextId = 1;
    int running = 0;
};

} // namespace engine::detail
