#pragma once
// catalog::OperationHandle<T>: the caller's view of one catalog operation (catalog load, size
// query, dependency download, asset load, instantiation, package load). Handles are small
// shared values: copies see the same operation. AnyOperationHandle is the untyped view that
// tables of mixed operations keep.
//
// Threading: main thread only. An operation completes on the main thread, either before the
// call that started it returns (when nothing has to be read or fetched: an answer from memory,
// an asset already loaded, a key no catalog holds) or in a later frame. Completed callbacks
// run on the main thread once, in the order added; a callback added to a finished operation
// runs at once. A callback that throws is logged and the others still run.
// Ownership: an operation that holds something (a loaded asset, a template behind a tracked
// instance, a loaded package) keeps it loaded until the handle is released, whatever happens
// to the handle copies: dropping every copy does not release it (that is a leak, reported at
// shut-down). Releasing twice logs an error. Releasing before completion lets the operation
// finish and drops its result at once; callbacks do not run then and tasks fail.
// Operations that hold nothing (catalog loads, size queries, dependency downloads) may be
// released or dropped freely.
// Shut-down: an operation still pending when the catalog system is destroyed fails then with
// "the catalog system was shut down" (its callbacks run, its tasks resume with OperationError),
// so the coroutines awaiting it end and are freed; a late completion of its work is ignored.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Task.h"
#include "platform/engine/TaskSource.h"

namespace catalog {

enum class OperationStatus { None, Succeeded, Failed };
std::string_view ToString(OperationStatus _status);  // "None", "Succeeded", "Failed"

// The exception a failed operation's task carries; what() is the operation's message.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

class OperationStateBase : public std::enable_shared_from_this<OperationStateBase> {
public:
    explicit OperationStateBase(std::string _description);
    virtual ~OperationStateBase();
    OperationStateBase(const OperationStateBase&) = delete;
    OperationStateBase& operator=(const OperationStateBase&) = delete;

    std::uint32_t GetId() const { return id; }
    const std::string& GetDescription() const { return description; }
    OperationStatus GetStatus() const { return status; }
    bool IsDone() const { return status != OperationStatus::None; }
    bool IsReleased() const { return released; }
    const std::string& GetError() const { return error; }
    float PercentComplete() const;

    // The system's side.
    void SetProgress(std::function<float()> _progress) { progress = std::move(_progress); }
    // Adds what the first Release drops, in the order added. The system checks IsReleased
    // before it attaches anything, so nothing is attached to a released operation.
    void AddOnRelease(std::function<void()> _onRelease) { onRelease.push_back(std::move(_onRelease)); }
    void Release();
    // Fails a pending operation that can never complete; later completions are ignored.
    virtual void Abort(std::string _error) = 0;

protected:
    void MarkDone(OperationStatus _status, std::string _error);
    // Runs a caller's callback, logging what it throws.
    void Guard(const std::function<void()>& _call) const;

private:
    std::uint32_t id;
    std::string description;
    OperationStatus status = OperationStatus::None;
    std::string error;
    std::function<float()> progress;
    std::vector<std::function<void()>> onRelease;
    bool released = false;
};

} // namespace detail

template <class T>
class OperationHandle;

namespace detail {

template <class T>
class OperationState : public OperationStateBase {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    using Callback = std::function<void(const OperationHandle<T>&)>;
    using OperationStateBase::OperationStateBase;

    template <class... V>
    void Succeed(V&&... _value) {
        if (aborted) return;
        if (IsDone()) throw engine::PreconditionError("catalog operation '" + GetDescription() + "' completed twice");
        if (IsReleased()) return Finish(OperationStatus::Failed, "the operation '" + GetDescription() + "' was released before it completed");
        if constexpr (std::is_void_v<T>)
            value.emplace(true);
        else
            value.emplace(std::forward<V>(_value)...);
        Finish(OperationStatus::Succeeded, {});
    }
    void Fail(std::string _error) {
        if (aborted) return;
        if (IsDone()) throw engine::PreconditionError("catalog operation '" + GetDescription() + "' completed twice");
        Finish(OperationStatus::Failed, std::move(_error));
    }
    void Abort(std::string _error) override {
        if (IsDone()) return;
        aborted = true;
        Finish(OperationStatus::Failed, std::move(_error));
    }

    const Stored* Value() const { return value ? &*value : nullptr; }
    void AddCallback(Callback _callback);
    engine::Task<T> MakeTask();

private:
    void Finish(OperationStatus _status, std::string _error);

    std::optional<Stored> value;
    std::vector<Callback> callbacks;
    std::vector<engine::TaskSource<T>> waiters;
    bool aborted = false;
};

} // namespace detail

// The untyped view: status, progress, failure, release and identity.
class AnyOperationHandle {
public:
    AnyOperationHandle() = default;
    explicit AnyOperationHandle(std::shared_ptr<detail::OperationStateBase> _state) : state(std::move(_state)) {}

    bool IsValid() const { return state != nullptr; }
    OperationStatus Status() const { return Base("Status").GetStatus(); }
    bool IsDone() const { return Base("IsDone").IsDone(); }
    // 0..1; 1 once done. Downloads follow the bytes received.
    float PercentComplete() const { return Base("PercentComplete").PercentComplete(); }
    // The failure message (empty unless Failed).
    const std::string& OperationException() const { return Base("OperationException").GetError(); }
    // What the operation does, e.g. "LoadAsset text 'CastleProperty'"; used in log lines.
    const std::string& Description() const { return Base("Description").GetDescription(); }
    bool IsReleased() const { return Base("IsReleased").IsReleased(); }
    // Stable per operation (copies share it); distinct operations get distinct values.
    std::int32_t GetHashCode() const { return static_cast<std::int32_t>(Base("GetHashCode").GetId()); }
    // Drops what the operation holds; a second release logs an error.
    void Release() const { Base("Release").Release(); }

    friend bool operator==(const AnyOperationHandle& _a, const AnyOperationHandle& _b) { return _a.state == _b.state; }

protected:
    detail::OperationStateBase& Base(const char* _api) const {
        if (!state) throw engine::PreconditionError(std::string("catalog::OperationHandle::") + _api + " on an empty handle");
        return *state;
    }
    std::shared_ptr<detail::OperationStateBase> state;
};

template <class T>
class OperationHandle : public AnyOperationHandle {
public:
    using Callback = typename detail::OperationState<T>::Callback;

    OperationHandle() = default;
    explicit OperationHandle(std::shared_ptr<detail::OperationState<T>> _state) : AnyOperationHandle(std::move(_state)) {}

    // The result of a succeeded operation. Precondition: Status() == Succeeded.
    template <class U = T>
        requires(!std::is_void_v<U>)
    const U& Result() const {
        auto& s = Typed("Result");
        if (s.GetStatus() != OperationStatus::Succeeded)
            throw engine::PreconditionError("catalog::OperationHandle::Result of '" + s.GetDescription() +
                                            "', which has not succeeded (" + std::string(ToString(s.GetStatus())) + ")");
        return *s.Value();
    }
    // Runs _callback on the main thread when the operation completes (at once if it has).
    void Completed(Callback _callback) const { Typed("Completed").AddCallback(std::move(_callback)); }
    // An awaitable for the result; a failure throws OperationError. Any number of tasks.
    engine::Task<T> Task() const { return Typed("Task").MakeTask(); }

private:
    detail::OperationState<T>& Typed(const char* _api) const {
        return static_cast<detail::OperationState<T>&>(Base(_api));
    }
};

// ---- implementation ----

template <class T>
void detail::OperationState<T>::AddCallback(Callback _callback) {
    if (!_callback) return;
    if (!IsDone()) {
        callbacks.push_back(std::move(_callback));
        return;
    }
    if (IsReleased()) return;
    auto self = std::static_pointer_cast<OperationState<T>>(shared_from_this());
    Guard([&] { _callback(OperationHandle<T>(self)); });
}

template <class T>
engine::Task<T> detail::OperationState<T>::MakeTask() {
    if (GetStatus() == OperationStatus::Failed)
        return engine::Task<T>::FromException(std::make_exception_ptr(OperationError(GetError())));
    if (GetStatus() == OperationStatus::Succeeded) {
        if constexpr (std::is_void_v<T>)
            return engine::Task<T>::Completed();
        else
            return engine::Task<T>::FromResult(*value);
    }
    engine::TaskSource<T> source;
    engine::Task<T> task = source.GetTask();
    waiters.push_back(std::move(source));
    return task;
}

template <class T>
void detail::OperationState<T>::Finish(OperationStatus _status, std::string _error) {
    MarkDone(_status, std::move(_error));
    // Keep the state alive while callbacks run: one of them may drop the last handle.
    auto self = std::static_pointer_cast<OperationState<T>>(shared_from_this());
    auto pendingCallbacks = std::move(callbacks);
    auto pendingWaiters = std::move(waiters);
    if (!IsReleased())
        for (auto& callback : pendingCallbacks) Guard([&] { callback(OperationHandle<T>(self)); });
    for (auto& waiter : pendingWaiters) {
        if (GetStatus() == OperationStatus::Failed)
            waiter.TrySetException(std::make_exception_ptr(OperationError(GetError())));
        else if constexpr (std::is_void_v<T>)
            waiter.TrySetResult();
        else
            waiter.TrySetResult(*value);
    }
}

} // namespace catalog
