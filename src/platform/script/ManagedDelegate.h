#pragma once
// script::ManagedDelegate: a managed delegate (System.Action<string>, a script lambda, ...)
// handed to native code, kept alive until this object goes, and invoked from native code.
// The delegate shapes scripts pass (Action<SceneObject>, Action<string, Texture2D>, ...)
// are ordinary managed delegate types; this is how the native side calls any of them.
// Move-only. Script thread only; release before the delegate's domain is disposed.
#include <initializer_list>
#include <span>
#include <string>

#include "platform/script/GcHandle.h"
#include "platform/script/ManagedObject.h"

namespace script {

class ManagedDelegate {
public:
    ManagedDelegate() = default;
    // PreconditionError unless _delegate is null or a delegate; null gives an empty one.
    explicit ManagedDelegate(ManagedObject* _delegate);

    explicit operator bool() const { return static_cast<bool>(handle); }
    int ParameterCount() const { return parameterCount; }
    const std::string& TypeName() const { return typeName; }  // "System.Action`1"

    // Arguments as for ManagedMethod; a managed exception arrives as ManagedException.
    ManagedObject* Invoke(std::span<void* const> _args) const;
    ManagedObject* Invoke(std::initializer_list<void*> _args = {}) const {
        return Invoke(std::span<void* const>(_args.begin(), _args.size()));
    }

private:
    GcHandle handle;
    int parameterCount = 0;
    std::string typeName;
};

} // namespace script
