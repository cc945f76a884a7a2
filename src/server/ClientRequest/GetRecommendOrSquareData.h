#pragma once
// GetRecommendOrSquareData: GET Gateway::GetAdUrl() + "?lang=" + the stored language +
// "&position=" + the category's name in lower case ("camera", "ar_square"), built and sent
// by the constructor. The reply is decoded here: gotData receives the AdData record; a
// reply that does not decode is logged as an error and gotData is not called. Failures go
// to the failure callback as with GeneralServerRequest.
// Threading: main thread. Lifetime: keep the object until a callback came; destroying it
// aborts the request (no callback follows). Not copyable or movable.
#include <functional>
#include <memory>
#include <string>

#include "server/ClientRequest/GeneralServerRequest.h"
#include "server/Data/AdData.h"

namespace Networking::Runtime::ClientRequest {

class GetRecommendOrSquareData {
public:
    enum class Category { Camera = 0, AR_square = 1 };
    using GotData = std::function<void(const UI::RuntimeUI::Data::AdData& _data)>;

    GetRecommendOrSquareData(GotData _gotData, Category _category, FailedCallback _failed);
    GetRecommendOrSquareData(const GetRecommendOrSquareData&) = delete;
    GetRecommendOrSquareData& operator=(const GetRecommendOrSquareData&) = delete;

    // "camera", "ar_square"; a value outside the enumeration gives its number.
    static std::string PositionName(Category _category);

    // The runner that sent the request (abort it or read its HTTP request through it).
    GeneralServerRequest& Runner() { return *adRequest; }

private:
    void GotDataCallback(const std::string& _responseText);

    GotData gotData;
    std::unique_ptr<GeneralServerRequest> adRequest;
};

} // namespace Networking::Runtime::ClientRequest
