#pragma once
// DelegateShapes: script delegates as engine callbacks, and engine callbacks as script
// delegates.
//
// Script to engine. A script hands a delegate (a lambda, Action<string, Texture2D>, ...) to
// app or engine code that takes an engine::Delegate of a registered shape:
//   engine::Delegate<void(const std::string&, render::Texture*)> done =
//       DelegateShapes::ToDelegate<const std::string&, render::Texture*>(domain, scriptAction);
// The shape is the parameter list; a script delegate fits when its Invoke takes exactly the
// managed types of the shape (any delegate type: Action<T> or the script's own) and returns
// void. The registered shapes (kShapes in DelegateShapes.cpp): UI event data; a scene object;
// a string; a byte array; a string and a 2D texture; a 2D texture; a string and a scene
// object; a string and a transform; an int and a scene object; no arguments (the
// interface's callbacks). Arguments become managed values per call (objects as handles, null
// for a null or destroyed object). A shape that is not registered, or a delegate that does
// not fit it, is a PreconditionError. The callback holds the delegate as an
// API::ScriptCallback (the script API's completions are the same kind): it shares the
// domain, so the domain stays loaded while the callback exists; once the domain is disposed
// the callback does nothing; a script exception in it is logged as an error (engine
// callbacks must not unwind through their caller). A null delegate gives an empty callback.
//
// Engine to script. ToManaged wraps an argument-less engine callback as a System.Action the
// script may call (the call runs the callback; a native failure becomes a managed
// InvalidOperationException). The callback lives as long as its domain.
// Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/script/ManagedObject.h"
#include "scripting/ScriptCallback.h"

namespace engine {
class SceneObject;
class Transform;
}
namespace render {
class Texture;
}
namespace script {
class ScriptDomain;
}
namespace ui {
struct PointerEventData;
}

namespace TesselModule::Runtime::Cores::Common {

class DelegateShapes {
public:
    DelegateShapes() = delete;

    // The managed parameter type names of the registered shapes.
    static const std::vector<std::vector<std::string_view>>& Registered();

    template <class... Args>
    static engine::Delegate<void(Args...)> ToDelegate(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                      script::ManagedObject* _scriptDelegate) {
        if (!_scriptDelegate) return {};
        auto call = Fit(_domain, _scriptDelegate, {Marshal<Args>::Managed...});
        return engine::Delegate<void(Args...)>([call](Args... _args) {
            if (!call->IsLive()) return;  // the arguments are made in its domain
            void* args[sizeof...(Args) + 1] = {Marshal<Args>::Box(call->Domain(), _args)...};
            call->Invoke(std::span<void* const>(args, sizeof...(Args)));
        });
    }

    static script::ManagedObject* ToManaged(const std::shared_ptr<script::ScriptDomain>& _domain,
                                            engine::Delegate<void()> _callback);

private:
    // The held delegate, once the shape is registered, the domain live and the delegate fits.
    static std::shared_ptr<const API::ScriptCallback> Fit(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                          script::ManagedObject* _delegate,
                                                          std::vector<std::string_view> _shape);

    template <class T>
    struct Marshal;
};

// Per parameter type: its managed type name and its conversion to an invocation argument
// (made in the callback's domain; a value type points at the call's own argument).
template <>
struct DelegateShapes::Marshal<engine::SceneObject*> {
    static constexpr std::string_view Managed = "Engine.SceneObject";
    static void* Box(script::ScriptDomain& _domain, engine::SceneObject* _value);
};
template <>
struct DelegateShapes::Marshal<engine::Transform*> {
    static constexpr std::string_view Managed = "Engine.Transform";
    static void* Box(script::ScriptDomain& _domain, engine::Transform* _value);
};
template <>
struct DelegateShapes::Marshal<render::Texture*> {
    static constexpr std::string_view Managed = "Engine.Texture2D";
    static void* Box(script::ScriptDomain& _domain, render::Texture* _value);
};
template <>
struct DelegateShapes::Marshal<const std::string&> {
    static constexpr std::string_view Managed = "System.String";
    static void* Box(script::ScriptDomain& _domain, const std::string& _value);
};
template <>
struct DelegateShapes::Marshal<std::span<const uint8_t>> {
    static constexpr std::string_view Managed = "System.Byte[]";
    static void* Box(script::ScriptDomain& _domain, std::span<const uint8_t> _value);
};
template <>
struct DelegateShapes::Marshal<int32_t> {
    static constexpr std::string_view Managed = "System.Int32";
    static void* Box(script::ScriptDomain& _domain, int32_t& _value);  // the call's own argument
};
template <>
struct DelegateShapes::Marshal<ui::PointerEventData&> {
    static constexpr std::string_view Managed = "Engine.BaseEventData";
    static void* Box(script::ScriptDomain& _domain, ui::PointerEventData& _value);
};

} // namespace TesselModule::Runtime::Cores::Common
