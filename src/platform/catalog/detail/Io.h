#pragma once
// RunIo: blocking work (file reads, unzip, hashing) on the engine's workers, its result handed
// back to the main thread. The continuation runs only while _guard is alive, so work that
// finishes after the catalog system is gone (engine shut-down) is dropped, not delivered.
// _work must not touch scene objects; it returns an engine::Result, and an exception it
// throws becomes a failed result.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"

namespace catalog::detail {

template <class R, class Guard>
void RunIo(engine::Engine& _engine, const std::shared_ptr<Guard>& _guard, std::function<R()> _work,
           std::function<void(R&)> _then) {
    std::weak_ptr<Guard> guard = _guard;
    engine::MainThreadQueue* queue = &_engine.GetQueue();
    _engine.GetWorkers().Post([guard, queue, work = std::move(_work), then = std::move(_then)]() {
        auto result = std::make_shared<std::optional<R>>();
        try {
            result->emplace(work());
        } catch (const std::exception& e) {
            result->emplace(R::Failure(e.what()));
        } catch (...) {
            result->emplace(R::Failure("unknown error"));
        }
        queue->Post([guard, result, then]() {
            if (auto alive = guard.lock()) then(**result);
        });
    });
}

} // namespace catalog::detail
