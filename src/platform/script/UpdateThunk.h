#pragma once
// script::UpdateThunk: the per-frame call of a static void Method(float) through Mono's
// cached unmanaged thunk. The float is passed directly: no argument array, no boxing, no
// managed allocation per call. Built once from a found method; copyable and cheap.
// Calling it after its domain was disposed is a PreconditionError; a managed exception
// arrives as ManagedException. Script thread only.
#include <memory>

struct _MonoDomain;

namespace script {

class ManagedMethod;

class UpdateThunk {
public:
    UpdateThunk() = default;
    // PreconditionError unless the method is static, returns void and takes one float.
    explicit UpdateThunk(const ManagedMethod& _method);

    explicit operator bool() const { return function != nullptr; }
    void operator()(float _value) const;

private:
    using Function = void (*)(float, void** /* MonoException** */);
    Function function = nullptr;
    _MonoDomain* domain = nullptr;
    std::shared_ptr<const bool> domainAlive;
};

} // namespace script
