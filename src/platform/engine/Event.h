#pragma once
// engine::Event<Args...>: a multicast list of Delegate<void(Args...)>.
//
//   engine::Event<int> ValueChanged;
//   ValueChanged += engine::Delegate<void(int)>(this, &Label::OnValue);
//   ValueChanged.Remove(this, &Label::OnValue);
//   ValueChanged.Add(*component, [](int _v) { ... });   // stops when component is destroyed
//   ValueChanged(42);
//
// The list is immutable and replaced whole: Add and Remove build a new list and install it
// with compare-and-swap, so any thread may Add, Remove and Raise at any time, and no lock is
// held while handlers run. Raise walks the list as it was when the raise started, in the
// order the handlers were added: handlers added meanwhile (also by handlers) are called from
// the next raise, and a handler removed meanwhile (Remove or Clear, also by a handler) is not
// called after its removal. Remove takes out the last-added delegate equal to the given one
// (see Delegate.h for identity); removing an absent or empty delegate does nothing, and
// adding an empty one does nothing. Handlers tied to an engine object (member bindings of an
// object, Add(object, handler), Delegate::TiedTo) are skipped once the object is destroyed
// and dropped from the list; events holding them are raised on the main thread. Count()
// counts the live ones. Handlers run on the raising thread; an exception from a handler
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
        if (!_handler || !_handler.IsAlive()) return;
        // This entry's own flag: a copy of the same delegate added again is a second entry.
        _handler.subscribed = std::make_shared<std::atomic<bool>>(true);
        std::shared_ptr<const List> current = handlers.load();
        std::shared_ptr<const List> next;
        do {
            auto list = std::make_shared<List>();
            if (current) {
                list->reserve(current->size() + 1);
                for (const Handler& h : *current)
                    if (h.IsAlive()) list->push_back(h);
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
        size_t index = 0;
        do {
            if (!current) return false;
            auto found = std::find(current->rbegin(), current->rend(), _handler);
            if (found == current->rend()) return false;
            index = static_cast<size_t>(current->rend() - found) - 1;
            next = Without(*current, index);
        } while (!handlers.compare_exchange_weak(current, next));
        (*current)[index].subscribed->store(false, std::memory_order_release);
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
    // A handler that lives as long as _life (remove it with the delegate, like any other).
    void Add(const Object& _life, const Handler& _handler) { Add(_handler.TiedTo(_life)); }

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
        bool dead = false;
        for (const Handler& handler : *snapshot) {
            if (!handler.IsSubscribed()) continue;  // removed during this raise
            if (!handler.IsAlive()) {
                dead = true;
                continue;
            }
            handler(_args...);
        }
        if (dead) DropDead();
    }
    void operator()(Args... _args) const { Raise(_args...); }

    size_t Count() const {
        const std::shared_ptr<const List> snapshot = handlers.load();
        if (!snapshot) return 0;
        return static_cast<size_t>(
            std::count_if(snapshot->begin(), snapshot->end(), [](const Handler& _h) { return _h.IsAlive(); }));
    }
    bool IsEmpty() const { return Count() == 0; }
    void Clear() {
        const std::shared_ptr<const List> old = handlers.exchange(nullptr);
        if (old)
            for (const Handler& h : *old) h.subscribed->store(false, std::memory_order_release);
    }

private:
    using List = std::vector<Handler>;

    // The list without entry _index and without dead entries; null when nothing is left.
    static std::shared_ptr<const List> Without(const List& _list, size_t _index) {
        auto list = std::make_shared<List>();
        list->reserve(_list.size());
        for (size_t i = 0; i < _list.size(); ++i)
            if (i != _index && _list[i].IsAlive()) list->push_back(_list[i]);
        if (list->empty()) return nullptr;
        return list;
    }

    void DropDead() const {
        std::shared_ptr<const List> current = handlers.load();
        std::shared_ptr<const List> next;
        do {
            if (!current) return;
            next = Without(*current, current->size());
        } while (!handlers.compare_exchange_weak(current, next));
    }

    // Null when empty, so an empty event costs no allocation to hold or raise. Accessed with
    // the default (sequentially consistent) orders: libstdc++ 12 releases the pointer's internal
    // lock with the failure order of a compare-and-swap, so a weaker failure order would drop
    // the release. Mutable: a raise drops the handlers it found dead.
    mutable std::atomic<std::shared_ptr<const List>> handlers;
};

} // namespace engine
