#pragma once
// TesselHook: the script host of one experience. Loads the experience's script module (the
// text asset DomainName + ".dll") into a fresh script domain, calls its static entry points
// "OnLoad" and "InitMonoScripts" once, then forwards the frame tick, the focus reticle
// state, physics contacts and events to the script's static methods of the fixed names.
//
// Threading: main thread only; the load resumes on the main thread.
// Lifetime: owned by the algorithm factory. Every forwarding call does nothing until the
// entry points are being called and again after Dispose. Script components keep the domain
// alive on their own (shared ownership) and run until their objects are destroyed.
// Only modules from trusted catalogs (catalog::Asset::IsTrustedCode) are loaded.
// Failures: load failures are logged as errors; an exception thrown by the script during a
// forwarded call reaches the caller as script::ManagedException.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Task.h"
#include "platform/script/UpdateThunk.h"

namespace engine {
class Object;
class SceneObject;
}
namespace script {
class ManagedMethod;
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::Common {

class TesselHook {
public:
    explicit TesselHook(bool _debug);
    ~TesselHook();
    TesselHook(const TesselHook&) = delete;
    TesselHook& operator=(const TesselHook&) = delete;

    const std::string ONLOAD;
    const std::string ONUPDATE;
    const std::string ONEVENT;
    const std::string ONFOCUSSLAMSTATECHANGE;
    const std::string INITMONOSCRIPTS;
    const std::string RELEASEMEMORY;
    const std::string ONCOLLISIONENTER;
    const std::string ONCOLLISIONSTAY;
    const std::string ONCOLLISIONEXIT;
    const std::string ONTRIGGERENTER;
    const std::string ONTRIGGERSTAY;
    const std::string ONTRIGGEREXIT;

    // Stores the names and starts LoadExpandDll; returns at once.
    void InitializeHook(std::string _domainName, std::string _mainEntryPoint);
    // Loads the module and calls the entry points. Not in debug mode every failure is caught
    // and logged; a load overtaken by Dispose or a newer load stops at its next step.
    engine::Task<> LoadExpandDll();
    void InitializeInterpreter();
    void SetupComponentRedirection();
    void GetTheCodeHook();

    void OnUpdate();
    void OnEvent(engine::Object* _sender, std::string _eventDict);
    void OnFocusSlamStateChange(bool _focused, bool _needToHide, glm::vec3 _hitPoint, glm::quat _rotation);
    void OnCollisionEnter(engine::SceneObject* _other);
    void OnCollisionStay(engine::SceneObject* _other);
    void OnCollisionExit(engine::SceneObject* _other);
    void OnTriggerEnter(engine::SceneObject* _sender, engine::SceneObject* _other);
    void OnTriggerStay(engine::SceneObject* _sender, engine::SceneObject* _other);
    void OnTriggerExit(engine::SceneObject* _sender, engine::SceneObject* _other);
    void ReleaseMemory();
    void Dispose();

    bool IsDebug() const { return debug; }
    bool IsInitialized() const { return initialized; }
    const std::string& GetDomainName() const { return domainName; }
    const std::string& GetRuntimeEntryPoint() const { return runtimeEntryPoint; }
    float GetDeltaTime() const { return deltaTime; }
    const std::string& GetEventDict() const { return eventDict; }
    // The domain of the current load; null before the first load and after Dispose.
    const std::shared_ptr<script::ScriptDomain>& GetAppDomain() const { return appdomain; }

private:
    struct LoadToken {
        bool Alive = true;
        unsigned Generation = 0;
    };
    engine::Task<> LoadAndStart(std::shared_ptr<LoadToken> _token, unsigned _generation);
    void LoadModule(std::vector<std::byte> _image, std::vector<std::byte> _symbols);
    void ForwardContact(const script::ManagedMethod* _method, engine::SceneObject* _first,
                        engine::SceneObject* _second, int _count);

    bool debug;
    bool initialized = false;
    std::string domainName;
    std::string runtimeEntryPoint;
    float deltaTime = 0.f;
    std::shared_ptr<script::ScriptDomain> appdomain;
    std::vector<std::byte> dllStream;
    std::vector<std::byte> symbolStream;
    std::string eventDict;
    const script::ManagedMethod* updateMethod = nullptr;
    const script::ManagedMethod* onEventMethod = nullptr;
    const script::ManagedMethod* onFocusSlamStateChange = nullptr;
    const script::ManagedMethod* onCollisionEnter = nullptr;
    const script::ManagedMethod* onCollisionStay = nullptr;
    const script::ManagedMethod* onCollisionExit = nullptr;
    const script::ManagedMethod* onTriggerEnter = nullptr;
    const script::ManagedMethod* onTriggerStay = nullptr;
    const script::ManagedMethod* onTriggerExit = nullptr;
    script::UpdateThunk updateThunk;  // built once from updateMethod
    std::shared_ptr<LoadToken> loadToken = std::make_shared<LoadToken>();
};

} // namespace TesselModule::Runtime::Cores::Common
