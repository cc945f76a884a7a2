#pragma once
// ClientProjectRequest: POST Gateway::GetRecognizeProject() with the form fields "title" =
// tag (the recognised image's name) and "score" = score as decimal text (1 gives "1"),
// kept out of the HTTP client's response cache. The reply decodes as ImageRecognizeResult;
// envelope code 30100 means no project belongs to the image.
#include <string>

#include "server/ClientRequest/ClientRequestBase.h"

namespace Networking::Runtime::ClientRequest {

class ClientProjectRequest : public ClientRequestBase {
public:
    ClientProjectRequest(SuccessfulCallback _successfulCallback, FailedCallback _failedCallback, std::string _tag,
                         float _score);

    void Execute() override;
    void AbortRequest() override;

private:
    GeneralServerRequest projectInfoRequest;
    std::string tag;
    float score;
};

} // namespace Networking::Runtime::ClientRequest
