#pragma once
// HostAddresses: tells each experience that starts where the server's pages and WebSocket
// echo are, which a script cannot know. Once per started experience (a new script domain
// that finished its entry points) it sends the host event
//   {"type":"showcase","page":"<BasePageUrl>/pages/hello","socket":"<WebSocketUrl>"}
// through the current script host. Sends nothing without both settings (no server).
// Scripts that do not ask for these addresses ignore the event. Main thread.
#include <memory>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace script {
class ScriptDomain;
}

namespace app {

class HostAddresses : public engine::Behaviour {
    TESSEL_COMPONENT(HostAddresses)
public:
    // The event for the current settings; empty when they name no server.
    static std::string EventText();

    void Update() override;

private:
    std::weak_ptr<script::ScriptDomain> told;  // the domain last sent the event
};

} // namespace app
