/*
 * Loads the script module of one experience and passes engine events on to it. A load creates a
 * new domain, waits for the module's bytes, loads the assembly, sets up component redirection,
 * calls the entry points and looks up the handlers by name; the On... methods then call the
 * handlers that were found. The initialized flag gates those methods, and the generation counter
 * in loadToken tells a waiting load that Dispose or a newer load has overtaken it.
 */
#include "scripting/TesselHook.h"

#include <exception>

#include "content/AssetsLoader.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/script/ManagedMethod.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/ValueTypes.h"
#include "scripting/AddGetComponent.h"
#include "scripting/ScriptRoutine.h"
#include "scripting/TesselWebApi.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// Makes a copy that no longer depends on the asset, since LoadAndStart's reference to it ends with
// its frame while the hook keeps the bytes.
std::vector<std::byte> BytesOf(const catalog::TextAsset& _asset) {
    const auto& bytes = _asset.GetBytes();
    std::vector<std::byte> copy(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) copy[i] = static_cast<std::byte>(bytes[i]);
    return copy;
}

// Downloaded code runs only from packages checked against a trusted catalog.
bool RefuseUntrusted(const catalog::TextAsset& _asset) {
    // The result is true when the module must not be loaded. The refusal is logged, not thrown, so
    // it ends the load the same way in debug mode and outside it.
    if (_asset.IsTrustedCode()) return false;
    engine::Log::Error("The script module \"" + _asset.GetKey() +
                       "\" does not come from a verified package of a trusted catalog; the experience runs without script");
    return true;
}

} // namespace

TesselHook::TesselHook(bool _debug)
    : ONLOAD("OnLoad"),
      ONUPDATE("OnUpdate"),
      ONEVENT("OnEvent"),
      ONFOCUSSLAMSTATECHANGE("OnFocusSlamStateChange"),
      INITMONOSCRIPTS("InitMonoScripts"),
      RELEASEMEMORY("ReleaseARExperienceMemory"),
      ONCOLLISIONENTER("OnCollisionEnter"),
      ONCOLLISIONSTAY("OnCollisionStay"),
      ONCOLLISIONEXIT("OnCollisionExit"),
      ONTRIGGERENTER("OnTriggerEnter"),
      ONTRIGGERSTAY("OnTriggerStay"),
      ONTRIGGEREXIT("OnTriggerExit"),
      debug(_debug) {}

// The frame of a waiting load shares the token, so it can still read Alive after this object is
// gone.
TesselHook::~TesselHook() { loadToken->Alive = false; }

void TesselHook::InitializeHook(std::string _domainName, std::string _mainEntryPoint) {
    domainName = std::move(_domainName);
    // Built from the member, as the parameter has just been moved from. "Demo" and "Main" give
    // "Demo.Main".
    runtimeEntryPoint = domainName + "." + _mainEntryPoint;
    LoadExpandDll();  // fire and forget: the load reports its own failures
}

engine::Task<> TesselHook::LoadExpandDll() {
    initialized = false;
    dllStream.clear();
    symbolStream.clear();
    // The old thunk calls into the previous domain's method, so it is dropped before that domain
    // is replaced.
    updateThunk = script::UpdateThunk();
    appdomain = std::make_shared<script::ScriptDomain>(domainName);
    // The load gets the number just counted up. The first load runs as 1; a Dispose during its
    // wait makes the counter 2, and the load stops because 2 is not 1.
    return LoadAndStart(loadToken, ++loadToken->Generation);
}

// _token is held by the frame: after each wait it tells whether this host still exists and
// this load is still the current one (a Dispose or a newer load overtakes it).
engine::Task<> TesselHook::LoadAndStart(std::shared_ptr<LoadToken> _token, unsigned _generation) {
    // Reads only the token and the frame's own values, so it may be called when the hook no longer
    // exists. After a wait it must come before any use of a member.
    auto current = [&] { return _token->Alive && _token->Generation == _generation; };
    // Copied into the frame because Dispose clears domainName, and the hook itself may be gone
    // when the second name is needed.
    const std::string name = domainName;
    // Debug mode also fetches the symbols and has no try block: a failure leaves through the task.
    if (debug) {
        engine::Ref<catalog::TextAsset> image = co_await Commom::AssetsLoader::LoadTextAsset(name + ".dll");
        if (!current()) co_return;
        engine::Ref<catalog::TextAsset> symbols = co_await Commom::AssetsLoader::LoadTextAsset(name + ".pdb");
        // The order matters: LoadModule uses members, so the load must be current, and
        // RefuseUntrusted dereferences the image, so it must not be null.
        if (!current() || !image || RefuseUntrusted(*image)) co_return;
        LoadModule(BytesOf(*image), symbols ? BytesOf(*symbols) : std::vector<std::byte>{});
        co_return;
    }
    try {
        engine::Ref<catalog::TextAsset> image = co_await Commom::AssetsLoader::LoadTextAsset(name + ".dll");
        if (!current() || !image) co_return;
        if (RefuseUntrusted(*image)) co_return;
        // Inside the try block, so exceptions from the script's entry points, which LoadModule
        // calls, are logged here as well.
        LoadModule(BytesOf(*image), {});
    } catch (const std::exception& _error) {
        // An overtaken load fails silently, as its domain is no longer the one in use.
        if (current()) engine::Log::Error(_error.what());
    }
}

void TesselHook::LoadModule(std::vector<std::byte> _image, std::vector<std::byte> _symbols) {
    dllStream = std::move(_image);
    symbolStream = std::move(_symbols);
    appdomain->LoadAssembly(dllStream, domainName, symbolStream);
    // Redirection is set up before GetTheCodeHook because the entry points may already add
    // components.
    InitializeInterpreter();
    GetTheCodeHook();
}

// Value types cross the boundary bit for bit; iterators run through ScriptRoutine and script
// delegates convert through DelegateShapes' fixed table of shapes, none of which is per
// domain; the engine bindings are registered when the runtime starts. What remains per
// domain is the component redirection.
void TesselHook::InitializeInterpreter() { SetupComponentRedirection(); }

void TesselHook::SetupComponentRedirection() {
    // Runs for each load, since each has its own domain, so Install must put up with repeated
    // calls.
    AddGetComponent::Install();
    AddGetComponent::RegisterDomain(appdomain);
}

void TesselHook::GetTheCodeHook() {
    // Set before the entry points run, so that ReleaseMemory already works while they do. If one
    // of them throws, the flag stays true, but updateThunk is still empty and OnUpdate does
    // nothing.
    initialized = true;
    appdomain->InvokeStatic(runtimeEntryPoint, ONLOAD);
    appdomain->InvokeStatic(runtimeEntryPoint, INITMONOSCRIPTS);
    if (!appdomain->HasType(runtimeEntryPoint))
        throw script::ScriptError("the script's entry type \"" + runtimeEntryPoint + "\" is not loaded");
    // The number is the handler's parameter count and must match the arguments its forwarding
    // method passes, such as 4 for the focus state. A handler that is not found stays null and is
    // skipped when its event comes.
    auto find = [&](const std::string& _name, int _count) { return appdomain->FindMethod(runtimeEntryPoint, _name, _count); };
    onFocusSlamStateChange = find(ONFOCUSSLAMSTATECHANGE, 4);
    onEventMethod = find(ONEVENT, 1);
    updateMethod = find(ONUPDATE, 1);
    onCollisionEnter = find(ONCOLLISIONENTER, 1);
    onCollisionStay = find(ONCOLLISIONSTAY, 1);
    onCollisionExit = find(ONCOLLISIONEXIT, 1);
    onTriggerEnter = find(ONTRIGGERENTER, 2);
    onTriggerStay = find(ONTRIGGERSTAY, 2);
    onTriggerExit = find(ONTRIGGEREXIT, 2);
    if (updateMethod) {
        // A handler with the wrong signature costs the script only its frame tick; the other
        // handlers stay in use.
        try {
            updateThunk = script::UpdateThunk(*updateMethod);
        } catch (const engine::PreconditionError&) {
            engine::Log::Error("\"" + runtimeEntryPoint + "." + ONUPDATE +
                               "\" is not a static void method taking one float; it is not called");
            updateMethod = nullptr;
        }
    }
}

void TesselHook::OnUpdate() {
    if (!initialized || !updateThunk) return;
    deltaTime = static_cast<float>(engine::Time::DeltaTime());
    updateThunk(deltaTime);
}

void TesselHook::OnEvent(engine::Object* _sender, std::string _eventDict) {
    (void)_sender;
    if (!initialized || !onEventMethod) return;
    // Stored so that GetEventDict gives the last event forwarded; events without a handler do not
    // change it.
    eventDict = std::move(_eventDict);
    onEventMethod->Invoke({appdomain->NewString(eventDict)});
}

void TesselHook::OnFocusSlamStateChange(bool _focused, bool _needToHide, glm::vec3 _hitPoint, glm::quat _rotation) {
    if (!initialized || !onFocusSlamStateChange) return;
    // A managed bool is one byte here. Invoke gets the addresses of these locals, which live until
    // the call returns.
    int8_t focused = _focused, needToHide = _needToHide;
    script::Vector3 hitPoint = script::ToVector3(_hitPoint);
    script::Quaternion rotation = script::ToQuaternion(_rotation);
    onFocusSlamStateChange->Invoke({&focused, &needToHide, &hitPoint, &rotation});
}

// _count must equal the parameter count _method was looked up with. With 1, _second is not read,
// which is why the collision methods can pass null.
void TesselHook::ForwardContact(const script::ManagedMethod* _method, engine::SceneObject* _first,
                                engine::SceneObject* _second, int _count) {
    if (!initialized || !_method) return;
    script::ManagedObject* first = appdomain->NewObjectHandle("Engine.SceneObject", _first);
    if (_count == 1) {
        _method->Invoke({first});
        return;
    }
    script::ManagedObject* second = appdomain->NewObjectHandle("Engine.SceneObject", _second);
    _method->Invoke({first, second});
}

void TesselHook::OnCollisionEnter(engine::SceneObject* _other) { ForwardContact(onCollisionEnter, _other, nullptr, 1); }
void TesselHook::OnCollisionStay(engine::SceneObject* _other) { ForwardContact(onCollisionStay, _other, nullptr, 1); }
void TesselHook::OnCollisionExit(engine::SceneObject* _other) { ForwardContact(onCollisionExit, _other, nullptr, 1); }
void TesselHook::OnTriggerEnter(engine::SceneObject* _sender, engine::SceneObject* _other) {
    ForwardContact(onTriggerEnter, _sender, _other, 2);
}
void TesselHook::OnTriggerStay(engine::SceneObject* _sender, engine::SceneObject* _other) {
    ForwardContact(onTriggerStay, _sender, _other, 2);
}
void TesselHook::OnTriggerExit(engine::SceneObject* _sender, engine::SceneObject* _other) {
    ForwardContact(onTriggerExit, _sender, _other, 2);
}

void TesselHook::ReleaseMemory() {
    if (!initialized) return;
    // Looked up on each call and not kept, so Dispose has no pointer to clear for it.
    if (const script::ManagedMethod* method = appdomain->FindMethod(runtimeEntryPoint, RELEASEMEMORY, 0)) method->Invoke();
}

void TesselHook::Dispose() {
    ++loadToken->Generation;  // a load still waiting for its assets stops
    eventDict.clear();
    initialized = false;
    // These point at methods of the domain released below, so they are cleared before it goes.
    updateMethod = onEventMethod = onFocusSlamStateChange = nullptr;
    onCollisionEnter = onCollisionStay = onCollisionExit = nullptr;
    onTriggerEnter = onTriggerStay = onTriggerExit = nullptr;
    updateThunk = script::UpdateThunk();
    // The experience's routines run on long-lived hosts (the experience entry), and its
    // socket callbacks stay with the process-wide socket: stop and drop them, so that they
    // neither run the finished script (a late message) nor keep its domain loaded.
    if (appdomain) {
        ScriptRoutine::StopAll(*appdomain);
        API::ReleaseSocketCallbacks(*appdomain);
    }
    appdomain.reset();  // unloaded here unless script components still hold it
    domainName.clear();
    runtimeEntryPoint.clear();
    try {
        // Comes after the routines, callbacks and domain have been let go, so that what they held
        // can be collected. A second Dispose finds no domain, skips the stopping and only repeats
        // this cleanup.
        script::ObjectHandles::Prune();
        script::ScriptRuntime::Get().CollectGarbage();
    } catch (const std::exception& _error) {
        engine::Log::Error(std::string("Releasing the script state failed: ") + _error.what());
    }
}

} // namespace TesselModule::Runtime::Cores::Common
