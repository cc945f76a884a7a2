#pragma once
// engine::Delegate<R(Args...)>: a callable with identity, the element of engine::Event.
//
//   Delegate<void(int)>::Bind<&Foo::OnValue>(&foo)      member function, either spelling
//   Delegate<void(int)>(&foo, &Foo::OnValue)
//   Delegate<void(int)>(&OnValue)                       free function
//   Delegate<void(int)>([this](int _v) { ... })         lambda, std::function, any callable
//
// Identity (==): member bindings are equal when they bind the same object and the same
// member function, whichever spelling made them; free-function bindings when they bind the
// same function; a wrapped callable gets an identity of its own when it is wrapped, shared by
// every copy of that delegate (keep the delegate to remove it from an event later). Empty
// delegates are equal to each other.
// Storage: member and free-function bindings are stored inline and never allocate; a callable
// is moved to the heap once and shared by copies.
// Lifetime: a member binding of an engine::Object (a component, a scene object) is tied to
// that object's life; TiedTo(object) ties any delegate to an object. A tied delegate whose
// object was destroyed is dead: IsAlive() is false, events skip and drop it, and calling it
// is a PreconditionError. Other bindings do not watch their object: unsubscribe before it
// goes away. Tying does not change identity.
// Threading: copies may be used from any thread; a call runs on the calling thread. Tied
// delegates read their object's liveness, which only the main thread may do.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/engine/Object.h"

namespace engine {

template <class Signature>
class Delegate;
template <class... Args>
class Event;

namespace detail {
template <class T>
struct IsStdFunction : std::false_type {};
template <class S>
struct IsStdFunction<std::function<S>> : std::true_type {};

template <class T>
struct IsDelegate : std::false_type {};
template <class S>
struct IsDelegate<Delegate<S>> : std::true_type {};

template <class F>
inline constexpr bool IsFunctionPointer = std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>;

struct DelegateProbe {};
// Big enough for any member function pointer (two words on the ABIs we build for).
union DelegateStorage {
    void (*Function)();
    void (DelegateProbe::*Member)();
    unsigned char Bytes[2 * sizeof(void*)];
};
} // namespace detail

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    Delegate() noexcept = default;
    Delegate(std::nullptr_t) noexcept {}

    // A member function of _target (or of one of its bases).
    template <class T, class M, class C>
        requires std::is_member_function_pointer_v<M C::*> && std::is_base_of_v<C, std::remove_const_t<T>> &&
                 std::is_invocable_r_v<R, M C::*, T*, Args...>
    Delegate(T* _target, M C::*_member) {
        using Member = M C::*;
        static_assert(sizeof(Member) <= sizeof(detail::DelegateStorage), "member function pointer too large");
        if (_target == nullptr || _member == nullptr)
            throw PreconditionError("Delegate: a member binding needs an object and a member function");
        target = const_cast<C*>(static_cast<const C*>(_target));
        std::memcpy(&stored, &_member, sizeof(Member));
        ops = &memberOps<C, Member>;
        if constexpr (std::is_base_of_v<Object, std::remove_const_t<T>>) life = _target->GetAnchor();
    }

    template <auto Member, class T>
    static Delegate Bind(T* _target) {
        return Delegate(_target, Member);
    }

    // A free function; a null pointer makes an empty delegate.
    template <class F>
        requires detail::IsFunctionPointer<F> && std::is_invocable_r_v<R, F, Args...>
    Delegate(F _function) noexcept {
        if (_function == nullptr) return;
        std::memcpy(&stored, &_function, sizeof(F));
        ops = &functionOps<F>;
    }

    // Any other callable (lambda, std::function, functor); an empty std::function makes an
    // empty delegate.
    template <class F, class D = std::decay_t<F>>
        requires(!detail::IsDelegate<std::remove_cvref_t<F>>::value && !detail::IsFunctionPointer<D> &&
                 !std::is_same_v<D, std::nullptr_t> && std::is_invocable_r_v<R, D&, Args...>)
    Delegate(F&& _callable) {
        if constexpr (detail::IsStdFunction<D>::value) {
            if (!_callable) return;
        }
        callable = std::make_shared<D>(std::forward<F>(_callable));
        target = callable.get();
        ops = &callableOps<D>;
    }

    Delegate(const Delegate&) = default;
    Delegate& operator=(const Delegate&) = default;
    Delegate(Delegate&& _other) noexcept
        : ops(std::exchange(_other.ops, nullptr)),
          target(std::exchange(_other.target, nullptr)),
          stored(_other.stored),
          callable(std::move(_other.callable)),
          life(std::move(_other.life)),
          subscribed(std::move(_other.subscribed)) {}
    Delegate& operator=(Delegate&& _other) noexcept {
        if (this != &_other) {
            ops = std::exchange(_other.ops, nullptr);
            target = std::exchange(_other.target, nullptr);
            stored = _other.stored;
            callable = std::move(_other.callable);
            life = std::move(_other.life);
            subscribed = std::move(_other.subscribed);
        }
        return *this;
    }

    // A copy that lives only as long as _object (an empty delegate stays empty).
    Delegate TiedTo(const Object& _object) const {
        Delegate tied(*this);
        if (tied) tied.life = _object.GetAnchor();
        return tied;
    }

    explicit operator bool() const noexcept { return ops != nullptr; }
    // False once the object it is tied to was destroyed.
    bool IsAlive() const noexcept { return !life || life->Target != nullptr; }

    R operator()(Args... _args) const {
        if (ops == nullptr) throw PreconditionError("Delegate: called an empty delegate");
        if (!IsAlive()) throw PreconditionError("Delegate: called a delegate whose object was destroyed");
        return ops->Invoke(*this, std::forward<Args>(_args)...);
    }

    friend bool operator==(const Delegate& _a, const Delegate& _b) noexcept {
        if (_a.ops != _b.ops || _a.target != _b.target) return false;
        return _a.ops == nullptr || _a.ops->SameFunction(_a.stored, _b.stored);
    }

private:
    struct Ops {
        R (*Invoke)(const Delegate&, Args&&...);
        bool (*SameFunction)(const detail::DelegateStorage&, const detail::DelegateStorage&) noexcept;
    };

    template <class P>
    static P Load(const detail::DelegateStorage& _storage) noexcept {
        P value;
        std::memcpy(&value, &_storage, sizeof(P));
        return value;
    }
    template <class P>
    static bool SameStored(const detail::DelegateStorage& _a, const detail::DelegateStorage& _b) noexcept {
        return Load<P>(_a) == Load<P>(_b);
    }
    static bool AlwaysSame(const detail::DelegateStorage&, const detail::DelegateStorage&) noexcept { return true; }

    template <class C, class Member>
    static R InvokeMember(const Delegate& _self, Args&&... _args) {
        return static_cast<R>(std::invoke(Load<Member>(_self.stored), static_cast<C*>(_self.target),
                                          std::forward<Args>(_args)...));
    }
    template <class F>
    static R InvokeFunction(const Delegate& _self, Args&&... _args) {
        return static_cast<R>(std::invoke(Load<F>(_self.stored), std::forward<Args>(_args)...));
    }
    template <class D>
    static R InvokeCallable(const Delegate& _self, Args&&... _args) {
        return static_cast<R>(std::invoke(*static_cast<D*>(_self.target), std::forward<Args>(_args)...));
    }

    // One table per bound type: the table's address is part of the identity.
    template <class C, class Member>
    static constexpr Ops memberOps{&InvokeMember<C, Member>, &SameStored<Member>};
    template <class F>
    static constexpr Ops functionOps{&InvokeFunction<F>, &SameStored<F>};
    template <class D>
    static constexpr Ops callableOps{&InvokeCallable<D>, &AlwaysSame};

    template <class... EventArgs>
    friend class Event;
    // Set by Event::Add on its own copy, shared by the lists that hold it; cleared when it is
    // removed, so a raise in progress skips it.
    bool IsSubscribed() const noexcept { return !subscribed || subscribed->load(std::memory_order_acquire); }

    const Ops* ops = nullptr;
    void* target = nullptr;  // the bound object, or the shared callable
    detail::DelegateStorage stored{};
    std::shared_ptr<void> callable;
    std::shared_ptr<detail::Anchor> life;  // the object it is tied to, or null
    std::shared_ptr<std::atomic<bool>> subscribed;
};

} // namespace engine
