#pragma once
// The test experience "ApiTests" (modules/ApiTests.cs) started by a host, with a phone (its
// key/value store) and two more assets in the package: the interface template "Badge" and
// the text "Greeting".
#include <memory>
#include <string>

#include "ScriptHostFixture.h"
#include "platform/device/Device.h"
#include "platform/script/ScriptDomain.h"
#include "support/TestPhone.h"
#include "ui_framework/Managements/MainCanvas.h"

namespace tessel_test {

using Kiln_UIFramework::Runtime::Managements::MainCanvas;

inline const std::string kBadgeTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Badge",
  "rectTransform": {"anchorMin": {"x": 0.5, "y": 0.5}, "anchorMax": {"x": 0.5, "y": 0.5},
                    "sizeDelta": {"x": 40, "y": 20}}}})";

class ScriptApiTest : public ScriptHostTest {
protected:
    void SetUp() override {
        modules.push_back("ApiTests");
        extraAssets.push_back({{"Badge", "template", "scripts", "Badge.json"}, catalog::PackageFile::FromText("Badge.json", kBadgeTemplate)});
        extraAssets.push_back({{"Greeting", "text", "scripts", "Greeting.txt"}, catalog::PackageFile::FromText("Greeting.txt", "hello")});
        InstallPhone(phone, engine, profile, dir / "phone");
        ScriptHostTest::SetUp();
        host = StartHost("ApiTests");
        ASSERT_TRUE(host->IsInitialized());
    }
    void TearDown() override {
        host.reset();
        MainCanvas::Root = nullptr;
        ScriptHostTest::TearDown();
        device::Device::SetCurrent(nullptr);
    }

    std::string Call(const std::string& _method, std::initializer_list<void*> _args = {}) {
        script::ManagedObject* result = host->GetAppDomain()->InvokeStatic("ApiTests.Main", _method, _args);
        return result ? script::ToStdString(result) : "";
    }
    script::ManagedObject* Text(const std::string& _text) { return host->GetAppDomain()->NewString(_text); }
    std::string Calls() { return TakeCalls(*host); }
    // Steps until the script noted something, and gives that.
    std::string StepUntilNoted() {
        std::string calls;
        EXPECT_TRUE(StepUntil([&] { return !(calls += Calls()).empty(); })) << "the script was never called back";
        return calls;
    }
    device::KeyValueTable& AppSettings() { return phone->GetStore().App(); }

    device::DeviceProfile profile;  // of the phone; tests may change it before SetUp
    std::unique_ptr<device::Device> phone;
    std::unique_ptr<TesselHook> host;
};

} // namespace tessel_test
