/*
 * Links a script's callbacks to a WebSocket client through static relay methods. CreateSocket
 * stores the callbacks, wires a new client to the relays, makes it the current one and then
 * connects it. Incoming events run from the client to a relay and on to the stored callback, while
 * outgoing calls go straight to the current client. The relays ignore which client raised an
 * event, so replaced clients share the same callbacks.
 */
#include "services/WebSocketApiForTessel.h"

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace TesselModule::Runtime::Cores::Common {

void WebSocketApiForTessel::CreateSocket(const std::string& _url,
                                         std::function<void(const std::vector<uint8_t>&)> _onBinaryReceived,
                                         std::function<void(const std::string&)> _onError,
                                         std::function<void(const std::string&)> _onMessageReceived,
                                         std::function<void()> _onOpen, std::function<void()> _onClosed) {
    // Stored before the client is created, so that a rejected URL is reported to the new error
    // callback and not to the previous one.
    onBinaryReceived = std::move(_onBinaryReceived);
    onError = std::move(_onError);
    onMessageReceived = std::move(_onMessageReceived);
    onOpen = std::move(_onOpen);
    onClosed = std::move(_onClosed);

    std::shared_ptr<net::WebSocket> client;
    try {
        client = net::WebSocket::Create(_url);
    } catch (const engine::PreconditionError& _error) {
        // Leaves webSocket as it was: after a rejected URL, an earlier client is still the one
        // that send and close act on.
        ReportError(_error.what());
        return;
    }
    client->OnBinary.Add(&WebSocketApiForTessel::OnSocketBinaryReceived);
    client->OnError.Add(&WebSocketApiForTessel::OnSocketErrorReceived);
    client->OnMessage.Add(&WebSocketApiForTessel::OnSocketMessageReceived);
    client->OnOpen.Add(&WebSocketApiForTessel::OnSocketOpen);
    client->OnClosed.Add(&WebSocketApiForTessel::OnSocketClosed);

    // Ended clients are dropped only here. With A open, creating B moves A into the list; if A has
    // closed by the time C is created, A is erased and B, if not closed, takes its place.
    std::erase_if(earlierSockets, [](const auto& _socket) { return _socket->GetState() == net::WebSocket::State::Closed; });
    if (webSocket && webSocket->GetState() != net::WebSocket::State::Closed) earlierSockets.push_back(webSocket);
    webSocket = client;
    // Connecting comes last, so the relays are attached and webSocket already names this client
    // when its first event arrives; an open callback can send at once.
    client->Connect();
}

void WebSocketApiForTessel::SendDataBySocket(const std::vector<uint8_t>& _bytes) {
    if (webSocket) webSocket->Send(_bytes);
}

void WebSocketApiForTessel::CloseWebSocket() {
    if (webSocket) webSocket->Close();
}

void WebSocketApiForTessel::RemoveCallbacks() {
    onBinaryReceived = nullptr;
    onError = nullptr;
    onMessageReceived = nullptr;
    onOpen = nullptr;
    onClosed = nullptr;
}

void WebSocketApiForTessel::OnSocketOpen(net::WebSocket&) {
    engine::Log::Info("On Socket Open");
    if (auto callback = onOpen) callback();
}

void WebSocketApiForTessel::OnSocketClosed(net::WebSocket&, int, const std::string&) {
    engine::Log::Info("On Socket Closed");
    if (auto callback = onClosed) callback();
}

void WebSocketApiForTessel::OnSocketMessageReceived(net::WebSocket&, const std::string& _text) {
    engine::Log::Info("On Socket Message Received");
    if (auto callback = onMessageReceived) callback(_text);
}

void WebSocketApiForTessel::OnSocketBinaryReceived(net::WebSocket&, const std::vector<uint8_t>& _bytes) {
    engine::Log::Info("On Socket Binary Received");
    if (auto callback = onBinaryReceived) callback(_bytes);
}

void WebSocketApiForTessel::OnSocketErrorReceived(net::WebSocket&, const std::string& _reason) { ReportError(_reason); }

// Shared by client errors and rejected URLs. The reason is appended to the log text with no
// separator, while the callback receives the bare reason.
void WebSocketApiForTessel::ReportError(const std::string& _reason) {
    engine::Log::Info("On Socket Error Received" + _reason);
    if (auto callback = onError) callback(_reason);
}

} // namespace TesselModule::Runtime::Cores::Common
