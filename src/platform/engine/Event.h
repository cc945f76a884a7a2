#pragma once
// engine::Event<Args...>: a multicast list of Delegate<void(Args...)>.
//
//   engine::Event<int> ValueChanged;
//   ValueChanged += engine::Delegate<void(int)>(this, &Label::OnValue);
//   ValueChanged.Remove(this, &Label::OnValue);
//   ValueChanged(42);
//
// The list is immutable and replaced whole: Add and Remove build a new list and install it
// with compare-and-swap, so any thread may Add, Remove and Raise at any time, and no lock is
// held while handlers run. Raise calls a snapshot taken when it starts, in the order the
// handlers were added; changes made meanwhile (also by the handlers themselves) apply from
// the next raise. Remove takes out the last-added delegate equal to the given one (see
// Delegate.h for identity); removing an absent or empty delegate does nothing, and adding an
// empty one does nothing. Handlers run on the raising thread; an exception from a handler
// stops the raise and propagates to the caller. Raising an empty event does not allocate.
// An Event is neither copyable nor movable: it is a place that handlers subscribe to.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/engine/Delegate.h"

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = Delegate<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(Handler _handler) {
        if (!_handler) return;
        std::shared_ptr<const List> current = handlers.load();
        std::shared_ptr<const List> next;
        do {
            auto list = std::make_shared<List>();
            if (current) {
                list->reserve(current->size() + 1);
                list->assign(current->begin(), current->end());
            }
            list->push_back(_handler);
            next = std::move(list);
        } while (!handlers.compare_exchange_weak(current, next));
    }

    // True when a handler was removed.
    bool Remove(const Handler& _handler) {
        if (!_handler) return false;
        std::shared_ptr<const List> current = handlers.load();
        std::shared_ptr<const List> next;
        do {
            if (!current) return false;
            auto found = std::find(current->rbegin(), current->rend(), _handler);
            if (found == current->rend()) return false;
            next.reset();
            if (current->size() > 1) {
                auto list = std::make_shared<List>();
                list->reserve(current->size() - 1);
                const auto index = static_cast<size_t>(current->rend() - found) - 1;
                for (size_t i = 0; i < current->size(); ++i)
                    if (i != index) list->push_back((*current)[i]);
                next = std::move(list);
            }
        } while (!handlers.compare_exchange_weak(current, next));
        return true;
    }

    // Member-binding shorthands: Add(this, &Foo::OnValue), Remove(this, &Foo::OnValue).
    template <class T, class M>
    void Add(T* _target, M _member) {
        Add(Handler(_target, _member));
    }
    template <class T, class M>
    bool Remove(T* _target, M _member) {
        return Remove(Handler(_target, _member));
    }

    Event& operator+=(Handler _handler) {
        Add(std::move(_handler));
        return *this;
    }
    Event& operator-=(const Handler& _handler) {
        Remove(_handler);
        return *this;
    }

    void Raise(Args... _args) const {
        const std::shared_ptr<const List> snapshot = handlers.load();
        if (!snapshot) return;
        for (const Handler& handler : *snapshot) handler(_args...);
    }
    void operator()(Args... _args) const { Raise(_args...); }

    size_t Count() const {
        const std::shared_ptr<const List> snapshot = handlers.load();
        return snapshot ? snapshot->size() : 0;
    }
    bool IsEmpty() const { return Count() == 0; }
    void Clear() { handlers.store(nullptr); }

private:
    using List = std::vector<Handler>;
    // Null when empty, so an empty event costs no allocation to hold or raise. Accessed with
    // the default (sequentially consistent) orders: libstdc++ 12 releases the pointer's internal
    // lock with the failure order of a compare-and-swap, so a weaker failure order would drop
    // the release.
    std::atomic<std::shared_ptr<const List>> handlers;
};

} // namespace engine
