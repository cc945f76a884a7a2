#include "server/ClientRequest/ClientProjectRequest.h"

#include <charconv>
#include <utility>

#include "server/ClientRequest/Gateway.h"

namespace Networking::Runtime::ClientRequest {

namespace {

// The shortest decimal text that reads back as the same float: 1 -> "1", 0.5 -> "0.5".
std::string ScoreText(float _score)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), _score);
    return std::string(buffer, result.ptr);
}

} // namespace

ClientProjectRequest::ClientProjectRequest(SuccessfulCallback _successfulCallback, FailedCallback _failedCallback,
                                           std::string _tag, float _score)
    : ClientRequestBase(_successfulCallback, _failedCallback),
      projectInfoRequest(Gateway::GetRecognizeProject(), std::move(_successfulCallback), std::move(_failedCallback)),
      tag(std::move(_tag)),
      score(_score)
{
}

void ClientProjectRequest::Execute()
{
    // The cache is switched off before sending: the client ignores option changes after it.
    projectInfoRequest.SendRequest(http::Method::Post, FormBody{{"title", tag}, {"score", ScoreText(score)}},
                                   [](http::Request& _request) { _request.SetDisableCache(true); });
}

void ClientProjectRequest::AbortRequest() { AbortLatest(projectInfoRequest); }

} // namespace Networking::Runtime::ClientRequest
