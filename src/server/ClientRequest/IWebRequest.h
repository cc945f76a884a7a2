#pragma once
// IWebRequest: something that sends one HTTP request with an optional form body.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace Networking::Runtime::ClientRequest {

// A string-to-string dictionary in enumeration order: the pairs are sent in the order given,
// as given (a repeated key is sent again).
using FormBody = std::vector<std::pair<std::string, std::string>>;

class IWebRequest {
public:
    virtual ~IWebRequest() = default;
    // _body absent: no form.
    virtual void SendRequest(http::Method _method, const std::optional<FormBody>& _body) = 0;
};

} // namespace Networking::Runtime::ClientRequest
