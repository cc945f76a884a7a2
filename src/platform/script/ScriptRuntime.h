#pragma once
// script::ScriptRuntime: the process's one Mono runtime. Started on first Get() by the
// thread that will run all script code (the main thread); never shut down before the
// process exits, because Mono cannot start twice. It owns the root domain only; each
// script host gets its own ScriptDomain. Registers every InternalCalls entry at start.
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace script {

class ScriptRuntime {
public:
    static ScriptRuntime& Get();
    // The runtime if it has been started, else null (asks without starting it).
    static ScriptRuntime* TryGet();

    // Path of the built managed API assembly (Tessel.Api.dll in the build tree).
    static const std::string& ApiAssemblyPath();

    bool IsScriptThread() const { return std::this_thread::get_id() == scriptThread; }
    // PreconditionError naming _operation when called off the script thread.
    void RequireScriptThread(std::string_view _operation) const;

    // Managed heap diagnostics (tests check that a call path does not allocate).
    int64_t ManagedHeapUsedBytes() const;
    int CollectionCount() const;  // collections of the youngest generation so far
    void CollectGarbage();        // full collection
    // Application domains Mono holds besides the root: one per ScriptDomain not yet unloaded
    // (tests check that disposing really unloads).
    int LoadedDomainCount() const;

    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

private:
    ScriptRuntime();
    std::thread::id scriptThread;
};

} // namespace script
