/*
 * Runs routines as coroutines whose waits are written into a shared RoutineState. An awaiter
 * records the innermost suspended coroutine and what it waits for; RunFrame and RunEndOfFrame
 * check those records and resume the ones that are ready. Stopping only sets a flag, and Sweep
 * frees the coroutine frames once no routine is executing.
 */
#include "platform/engine/Routine.h"

#include <algorithm>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/detail/RoutineRunner.h"

namespace engine {

Routine& Routine::operator=(Routine&& _other) noexcept {
    if (this != &_other) {
        if (handle) handle.destroy();
        handle = _other.handle;
        _other.handle = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle _parent) noexcept {
    // The child shares its parent's state, so a wait inside the child makes the child the leaf
    // that the runner resumes next.
    handle.promise().State = _parent.promise().State;
    handle.promise().Continuation = _parent;
    return handle;  // run the child now; it resumes the parent when it ends
}

// Passes a child's exception on to the awaiting parent, which may catch it; uncaught, it climbs to
// the root, where Resume logs it.
void Routine::await_resume() {
    if (handle && handle.promise().Error) std::rethrow_exception(handle.promise().Error);
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle _self) noexcept {
    if (auto next = _self.promise().Continuation) return next;
    // A root has no continuation; the no-op handle gives control back to the resume() call in
    // Resume.
    return std::noop_coroutine();
}

void Routine::WaitAwaiter::await_suspend(std::coroutine_handle<> _self) {
    const Clock& clock = Engine::Current().GetClock();
    State->Leaf = _self;
    State->Wait = Kind;
    // Every wait lasts at least until the next frame, except end-of-frame, which is this one
    // unless this frame's end is already running.
    State->ReadyFrame = clock.FrameCount() + 1;
    // In frame 10 an end-of-frame wait is ready at 10, but at 11 when it is made while that
    // routine is being resumed by RunEndOfFrame.
    if (Kind == detail::RoutineWait::EndOfFrame && !State->InEndOfFrame) State->ReadyFrame = clock.FrameCount();
    State->Until = clock.Time() + Seconds;
    State->Condition = std::move(Condition);
}

bool RoutineHandle::IsRunning() const {
    Engine* engine = Engine::TryCurrent();
    return engine && id != 0 && engine->Routines().IsRunning(id);
}

namespace detail {

RoutineRunner::~RoutineRunner() {
    for (auto& s : states)
        if (s->Root) s->Root.destroy();
}

RoutineHandle RoutineRunner::Start(Behaviour& _host, Routine _routine) {
    auto state = std::make_unique<RoutineState>();
    state->Id = nextId++;
    state->HostRaw = &_host;
    state->Host = Ref<Object>(&_host);
    state->Root = _routine.Release();
    if (!state->Root) return {};
    // Has to be set before the first resume, because await_transform copies this pointer into each
    // awaiter.
    state->Root.promise().State = state.get();
    state->Leaf = state->Root;
    RoutineState& ref = *state;
    // Stored before it runs, so the routine can already be found and stopped during its first
    // step. The state is on the heap, so ref stays valid when the vector grows.
    states.push_back(std::move(state));
    Resume(ref);  // runs to its first wait
    return RoutineHandle(ref.Id);
}

void RoutineRunner::Resume(RoutineState& _state) {
    ++running;
    // The next wait overwrites Leaf. Root is what gets tested for completion below, since a leaf
    // that ends hands over to its parent within the same resume.
    std::coroutine_handle<> leaf = _state.Leaf;
    _state.Wait = RoutineWait::None;
    leaf.resume();
    --running;
    if (_state.Root.done()) {
        _state.Finished = true;
        if (auto error = _state.Root.promise().Error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            const Object* host = _state.Host.Get();
            Log::Error("Unhandled exception in a routine of " + (host ? TypeNameOf(*host) : std::string("a destroyed host")) +
                       ": " + what);
        }
    }
}

// Marks only, because the routine may be the one calling; its frame can't be destroyed while it
// executes.
void RoutineRunner::Stop(uint64_t _id) {
    for (auto& s : states)
        if (s->Id == _id) s->Stopped = true;
}

void RoutineRunner::StopAll(const Behaviour& _host) {
    for (auto& s : states)
        if (s->HostRaw == &_host) s->Stopped = true;
}

bool RoutineRunner::IsRunning(uint64_t _id) const {
    return std::any_of(states.begin(), states.end(),
                       [&](const auto& s) { return s->Id == _id && !s->Finished && !s->Stopped && s->Host; });
}

size_t RoutineRunner::Count() const {
    return static_cast<size_t>(std::count_if(states.begin(), states.end(),
                                             [](const auto& s) { return !s->Finished && !s->Stopped; }));
}

void RoutineRunner::RunFrame(int64_t _frame, double _time) {
    // Routines started while this runs first resume in a later frame (their ReadyFrame says so).
    for (size_t i = 0; i < states.size(); ++i) {
        // The loop goes by index since a resumed routine may start others and so reallocate the
        // vector.
        RoutineState& s = *states[i];
        if (s.Finished || s.Stopped || !s.Host || s.ReadyFrame > _frame) continue;
        bool ready = false;
        switch (s.Wait) {
        case RoutineWait::NextFrame: ready = true; break;
        case RoutineWait::Seconds: ready = _time >= s.Until; break;
        case RoutineWait::Condition: ready = !s.Condition || s.Condition(); break;
        default: break;
        }
        // Checked again because the condition itself may have stopped the routine or destroyed its
        // host.
        if (ready && !s.Stopped && s.Host) Resume(s);
    }
    Sweep();
}

void RoutineRunner::RunEndOfFrame(int64_t _frame) {
    for (size_t i = 0; i < states.size(); ++i) {
        RoutineState& s = *states[i];
        if (s.Finished || s.Stopped || !s.Host || s.Wait != RoutineWait::EndOfFrame || s.ReadyFrame > _frame) continue;
        s.InEndOfFrame = true;
        Resume(s);
        s.InEndOfFrame = false;
    }
    Sweep();
}

void RoutineRunner::Sweep() {
    // A count above zero means the call came from within a routine, whose own frame might be among
    // those to free.
    if (running > 0) return;
    auto gone = [](const std::unique_ptr<RoutineState>& _s) { return _s->Finished || _s->Stopped || !_s->Host; };
    for (auto& s : states)
        if (gone(s) && s->Root) {
            s->Root.destroy();
            s->Root = {};
        }
    states.erase(std::remove_if(states.begin(), states.end(), gone), states.end());
}

} // namespace detail
} // namespace engine
