#pragma once
// engine::Ref<T>: a non-owning reference to an engine object that reads as null once the
// object is destroyed. Copyable, cheap, main-thread use (the liveness flag is not atomic).
#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/engine/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* _object) : ptr(_object), anchor(_object ? _object->GetAnchor() : nullptr) {}
    Ref(T& _object) : Ref(&_object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& _other) : ptr(_other.Get()), anchor(ptr ? _other.AnchorPtr() : nullptr) {}

    T* Get() const { return anchor && anchor->Target ? ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsNull() const { return Get() == nullptr; }

    // Identity of the referenced object, even after it was destroyed (0 for an empty Ref).
    const void* Identity() const { return anchor.get(); }
    const std::shared_ptr<detail::Anchor>& AnchorPtr() const { return anchor; }

    void Reset() { ptr = nullptr; anchor.reset(); }

    friend bool operator==(const Ref& _a, const Ref& _b) { return _a.Get() == _b.Get(); }
    friend bool operator==(const Ref& _a, std::nullptr_t) { return _a.Get() == nullptr; }

private:
    T* ptr = nullptr;
    std::shared_ptr<detail::Anchor> anchor;
};

template <class T, class U>
Ref<T> RefCast(const Ref<U>& _ref) {
    return Ref<T>(dynamic_cast<T*>(_ref.Get()));
}

} // namespace engine
