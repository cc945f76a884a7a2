/*
 * Keeps the untyped side of an operation: identity, status, progress, error and what to drop on
 * release. The typed state ends it through MarkDone and then runs callbacks through Guard; Release
 * may come before or after that.
 */
#include "platform/catalog/OperationHandle.h"

#include <atomic>

#include "platform/engine/Log.h"

namespace catalog {

namespace {
std::atomic<std::uint32_t> nextOperationId{1};
} // namespace

std::string_view ToString(OperationStatus _status) {
    switch (_status) {
    case OperationStatus::None: return "None";
    case OperationStatus::Succeeded: return "Succeeded";
    case OperationStatus::Failed: return "Failed";
    }
    return "None";
}

namespace detail {

// Relaxed order is enough, since the counter only has to hand out distinct numbers.
OperationStateBase::OperationStateBase(std::string _description)
    : id(nextOperationId.fetch_add(1, std::memory_order_relaxed)), description(std::move(_description)) {}

OperationStateBase::~OperationStateBase() = default;

float OperationStateBase::PercentComplete() const {
    if (IsDone()) return 1.0f;
    if (!progress) return 0.0f;
    // A progress function that returns 1.2 reads as 1.
    return std::clamp(progress(), 0.0f, 1.0f);
}

void OperationStateBase::Release() {
    if (released) {
        engine::Log::Error("catalog: the operation " + description + " was released twice");
        return;
    }
    released = true;
    // Moved out before running, so a drop that reaches this operation again finds it released and
    // the list empty.
    auto drops = std::move(onRelease);
    onRelease.clear();
    for (auto& drop : drops) drop();
}

void OperationStateBase::MarkDone(OperationStatus _status, std::string _error) {
    status = _status;
    error = std::move(_error);
    // Frees whatever the progress function captured; PercentComplete no longer needs it.
    progress = nullptr;
}

void OperationStateBase::Guard(const std::function<void()>& _call) const {
    try {
        _call();
    } catch (const std::exception& e) {
        engine::Log::Error("catalog: a Completed callback of " + description + " threw: " + e.what());
    } catch (...) {
        engine::Log::Error("catalog: a Completed callback of " + description + " threw an unknown error");
    }
}

} // namespace detail
} // namespace catalog
