#include "platform/script/ScriptRuntime.h"

#include <atomic>

#include "platform/engine/Errors.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/detail/Mono.h"

#ifndef TESSEL_API_ASSEMBLY
#error "TESSEL_API_ASSEMBLY must name the built Tessel.Api.dll"
#endif

namespace script {

namespace {
std::atomic<ScriptRuntime*> startedRuntime{nullptr};
}

ScriptRuntime& ScriptRuntime::Get() {
    // Intentionally leaked: Mono is not shut down before exit (it cannot restart, and
    // static destructors running after other libraries' teardown would only add risk).
    static ScriptRuntime* runtime = [] {
        auto* created = new ScriptRuntime();
        startedRuntime.store(created, std::memory_order_release);
        return created;
    }();
    return *runtime;
}

ScriptRuntime* ScriptRuntime::TryGet() { return startedRuntime.load(std::memory_order_acquire); }

const std::string& ScriptRuntime::ApiAssemblyPath() {
    static const std::string path = TESSEL_API_ASSEMBLY;
    return path;
}

ScriptRuntime::ScriptRuntime() : scriptThread(std::this_thread::get_id()) {
    mono_config_parse(nullptr);
    // Symbols of loaded modules (Mono's .mdb format from mcs) give file and line in stack traces.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    MonoDomain* root = mono_jit_init_version("tessel", "v4.0.30319");
    if (!root) throw engine::PreconditionError("ScriptRuntime: Mono failed to start (is mscorlib installed?)");
    InternalCalls::RegisterAllWithRuntime();
}

void ScriptRuntime::RequireScriptThread(std::string_view _operation) const {
    if (!IsScriptThread())
        throw engine::PreconditionError(std::string(_operation) +
                                        ": script code runs on the thread that started the runtime (the main "
                                        "thread); post the call to the main-thread queue instead");
}

int64_t ScriptRuntime::ManagedHeapUsedBytes() const { return mono_gc_get_used_size(); }

int ScriptRuntime::CollectionCount() const { return mono_gc_collection_count(0); }

void ScriptRuntime::CollectGarbage() {
    RequireScriptThread("ScriptRuntime::CollectGarbage");
    mono_gc_collect(mono_gc_max_generation());
}

int ScriptRuntime::LoadedDomainCount() const {
    RequireScriptThread("ScriptRuntime::LoadedDomainCount");
    int count = 0;
    mono_domain_foreach([](MonoDomain*, void* _count) { ++*static_cast<int*>(_count); }, &count);
    return count - 1;  // the root domain
}

} // namespace script
