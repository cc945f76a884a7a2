#pragma once
// ui::MethodBinding and ui::UiEvent: what a button's click or a toggle's change calls.
//
// A UiEvent holds bindings set in templates (a list of MethodBinding records: target object
// path, registered component type, method name, string argument) and listeners added in
// code (engine::Delegate). Invoke calls the bindings in order, then the listeners. A binding
// calls the component's method registered with a string argument (TypeBuilder::Method with
// a std::string parameter) with Argument, else its method registered without arguments; a
// binding whose target is gone does nothing; a missing component or method is logged as an
// error naming the event's source. A call that throws is logged ("Unhandled exception in
// <source>: ...") and the others still run. Cloning copies the bindings (targets inside the
// cloned hierarchy are remapped), not the listeners. Main thread.
//
//   {"type": "Button", "fields": {"OnClick": [
//       {"Target": ".", "Component": "HomePagePresenter", "Method": "OnClick", "Argument": "Recommend"}]}}
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace ui {

struct MethodBinding {
    TESSEL_RECORD(MethodBinding)
    engine::Ref<engine::SceneObject> Target;
    std::string Component;
    std::string Method;
    std::string Argument;

    // _source names the event in log lines ("ui::Button 'Page/Play' OnClick").
    void Invoke(const std::string& _source) const;
    // For events with arguments: the method registered for exactly these argument types
    // (TypeBuilder::Method with those parameters) gets them; without one, as Invoke.
    template <class... A>
    void InvokeWith(const std::string& _source, const A&... _args) const {
        engine::Component* component = FindComponent(_source);
        if (!component) return;
        try {
            if (engine::CallMethodWith(*component, Method, _args...)) return;
        } catch (const std::exception& e) {
            engine::Log::Error("Unhandled exception in " + _source + ": " + e.what());
            return;
        }
        CallByName(*component, _source);
    }

private:
    // The bound component; null (logged when the target lives but lacks it) otherwise.
    engine::Component* FindComponent(const std::string& _source) const;
    void CallByName(engine::Component& _component, const std::string& _source) const;
};

template <class... Args>
class UiEvent {
public:
    using Listener = engine::Delegate<void(Args...)>;

    std::vector<MethodBinding> Bindings;

    void AddListener(Listener _listener) {
        if (_listener) listeners.push_back(std::move(_listener));
    }
    // Removes the last-added equal listener (Delegate identity); false when there is none.
    bool RemoveListener(const Listener& _listener) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            if (*it == _listener) {
                listeners.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    void RemoveAllListeners() { listeners.clear(); }
    size_t ListenerCount() const { return listeners.size(); }

    // Calls see the bindings and listeners as they were when Invoke started.
    void Invoke(const std::string& _source, Args... _args) {
        for (const MethodBinding& binding : std::vector<MethodBinding>(Bindings)) binding.Invoke(_source);
        for (const Listener& listener : std::vector<Listener>(listeners)) {
            try {
                listener(_args...);
            } catch (const std::exception& e) {
                engine::Log::Error("Unhandled exception in " + _source + ": " + e.what());
            }
        }
    }

private:
    std::vector<Listener> listeners;
};

} // namespace ui

// A UiEvent is written in templates as its list of bindings.
template <class... Args>
struct engine::detail::FieldTraits<ui::UiEvent<Args...>, void> : FieldTraits<std::vector<ui::MethodBinding>> {
    using Base = FieldTraits<std::vector<ui::MethodBinding>>;
    static void Set(ui::UiEvent<Args...>& _m, const FieldValue& _v, const PathResolver& _resolve) {
        Base::Set(_m.Bindings, _v, _resolve);
    }
    static void Copy(const ui::UiEvent<Args...>& _s, ui::UiEvent<Args...>& _d, const CloneRemap& _remap) {
        Base::Copy(_s.Bindings, _d.Bindings, _remap);
    }
};
