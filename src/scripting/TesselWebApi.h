#pragma once
// The script API's web calls (registered by TesselWebApi.cpp): what the script host needs of
// them when an experience ends.
namespace script {
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::API {

// Unregisters the script WebSocket's callbacks when _domain's script gave them: the socket
// itself is left alone, its later events reach the relays (their log lines) and nothing of
// the finished experience, and the callbacks no longer keep its domain loaded. Callbacks of
// another domain stay. Main thread only.
void ReleaseSocketCallbacks(const script::ScriptDomain& _domain);

} // namespace TesselModule::Runtime::Cores::API
