#pragma once
// WebSocketApiForTessel: the running script's WebSocket. One current client (the most
// recently created) and the script's five callbacks, all static. The relays log a fixed
// text and call the current callback when one was given, so a client replaced by a later
// CreateSocket (it is not closed) reports to the new callbacks; send and close act on the
// current client only, and do nothing before the first CreateSocket. A URL that is no
// ws:// or wss:// address reaches the script as an error too ("On Socket Error Received"
// with the reason), like every other WebSocket failure. Each relay calls a copy of the
// callback, so a callback may replace or remove the callbacks while it runs (a script that
// reconnects from its closed callback, an experience that ends from one).
// Threading: main thread only; the client's events are raised on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/WebSocket.h"

namespace TesselModule::Runtime::Cores::Common {

class WebSocketApiForTessel {
public:
    static void CreateSocket(const std::string& _url, std::function<void(const std::vector<uint8_t>&)> _onBinaryReceived,
                             std::function<void(const std::string&)> _onError,
                             std::function<void(const std::string&)> _onMessageReceived, std::function<void()> _onOpen,
                             std::function<void()> _onClosed);
    static void SendDataBySocket(const std::vector<uint8_t>& _bytes);
    static void CloseWebSocket();
    // Forgets the five callbacks (their script is gone); the client stays, its events are
    // still relayed and logged.
    static void RemoveCallbacks();

    static void OnSocketOpen(net::WebSocket& _client);
    static void OnSocketClosed(net::WebSocket& _client, int _statusCode, const std::string& _message);
    static void OnSocketMessageReceived(net::WebSocket& _client, const std::string& _text);
    static void OnSocketBinaryReceived(net::WebSocket& _client, const std::vector<uint8_t>& _bytes);
    static void OnSocketErrorReceived(net::WebSocket& _client, const std::string& _reason);

    static inline std::shared_ptr<net::WebSocket> webSocket;
    static inline std::function<void(const std::vector<uint8_t>&)> onBinaryReceived;
    static inline std::function<void(const std::string&)> onError;
    static inline std::function<void(const std::string&)> onMessageReceived;
    static inline std::function<void()> onOpen;
    static inline std::function<void()> onClosed;

private:
    static void ReportError(const std::string& _reason);
    // Clients replaced by a later CreateSocket live on until they end.
    static inline std::vector<std::shared_ptr<net::WebSocket>> earlierSockets;
};

} // namespace TesselModule::Runtime::Cores::Common
