#pragma once
// Text helpers of the HTTP client: header-name comparison, form encoding, the standard
// reason phrases, and which headers carry credentials. Pure functions, any thread.
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace http::detail {

bool EqualsIgnoreCase(std::string_view _a, std::string_view _b);
std::string ToLower(std::string_view _text);

// application/x-www-form-urlencoded: "name=value&..." in the given order; unreserved
// characters kept, space as '+', every other byte as %XX.
std::string FormEncode(const std::vector<Header>& _fields);

// The standard phrase of a status code ("Not Found"); empty for codes it does not know.
std::string_view StandardReasonPhrase(int _statusCode);

// Headers whose value is a credential ("passport", Authorization, cookies, and any name ending
// in "key", such as "X-LC-Key"): never logged.
bool IsSecretHeader(std::string_view _name);

} // namespace http::detail
