/*
 * Runs one product search when the component starts and logs the reply or the error. RunSearch
 * takes the picture from ImageBase64 or else from the file named in the settings, and awaits the
 * algorithm it owns. The alive flag tells the resumed coroutine whether the component still
 * exists.
 */
#include "tracking/GoogleVisionProductSearchTest.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/net/Base64.h"
#include "platform/settings/Settings.h"

namespace TesselModule::Test {

using Runtime::Cores::ARAlgorithm::GoogleVisionProductSearchAlgorithm;

namespace {

// The picture file of the setting GoogleVisionTestImage as base64; empty when unset or unreadable.
std::string SettingPicture() {
    const std::string path = settings::Settings::Current().Get("GoogleVisionTestImage");
    if (path.empty()) return {};
    // Binary mode keeps the picture's bytes from being altered by line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Log::Error("The product-search test picture cannot be read: " + path);
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return net::Base64Encode(bytes.str());
}

} // namespace

void GoogleVisionProductSearchTest::DescribeType(engine::TypeBuilder<GoogleVisionProductSearchTest>& _type) {
    _type.Base<engine::Behaviour>().Field("ImageBase64", &GoogleVisionProductSearchTest::ImageBase64);
}

GoogleVisionProductSearchTest::~GoogleVisionProductSearchTest() { *alive = false; }

void GoogleVisionProductSearchTest::Start() { search = RunSearch(); }

engine::Task<> GoogleVisionProductSearchTest::RunSearch() {
    // The copy lives in the coroutine, so it can still be read after the component is destroyed.
    std::shared_ptr<bool> guard = alive;
    tmp_Algorithm = std::make_unique<GoogleVisionProductSearchAlgorithm>();
    tmp_Algorithm->Initialize();
    // picture is a copy, so moving it into SendRequest leaves ImageBase64 unchanged.
    std::string picture = ImageBase64.empty() ? SettingPicture() : ImageBase64;
    try {
        // The algorithm stays alive with the component; the request itself owns what it needs.
        std::optional<std::string> reply = co_await tmp_Algorithm->SendRequest(std::move(picture));
        if (!*guard) co_return;
        engine::Log::Info("Product search reply: " + reply.value_or(""));
    } catch (const std::exception& _error) {
        // The failure path needs the same check, since the request may also fail after the
        // component is gone.
        if (!*guard) co_return;
        engine::Log::Error(std::string("Product search failed: ") + _error.what());
    }
}

} // namespace TesselModule::Test
