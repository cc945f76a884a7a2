#pragma once
// A stepped engine with a local catalog holding the test experiences' script modules
// ("HostTests.dll", "LoadOnly.dll", "ThrowsOnLoad.dll", and "HostTests.pdb" in package "scripts"); trusted unless
// the test says otherwise before SetUp. The algorithm factory's host is cleared around each test.
#include <memory>
#include <string>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ScriptDomain.h"
#include "scripting/TesselHook.h"
#include "tracking/ARAlgorithmFactory.h"

namespace tessel_test {

class ScriptHostTest : public CatalogTest {
protected:
    using TesselHook = TesselModule::Runtime::Cores::Common::TesselHook;
    using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

    bool trustedCatalog = true;
    int fixedSteps = 0;
    // The script modules of the package (tests may add theirs before SetUp).
    std::vector<std::string> modules = {"HostTests", "LoadOnly", "ThrowsOnLoad"};
    // More assets of the package "scripts" (entry and file), added before SetUp.
    std::vector<std::pair<catalog::AssetEntry, catalog::PackageFile>> extraAssets;

    void SetUp() override {
        Factory::GetAlgorithmFactory().tesselHook.reset();
        engine.AddSystem(engine::FramePhase::Physics, 1000, [this] { ++fixedSteps; });
        settings.Set("AllowLocalContent", trustedCatalog ? "true" : "false");
        catalog::CatalogDocument document;
        std::vector<catalog::PackageFile> files;
        for (const std::string& module : modules) {
            const std::string file = module + ".dll";
            auto read = catalog::PackageFile::FromDisk(file, std::string(SCRIPT_MODULES_DIR) + "/" + file);
            ASSERT_TRUE(read) << read.Error();
            files.push_back(std::move(read).Value());
            document.Assets.push_back({file, "text", "scripts", file});
        }
        // The debug host's symbols ("<DomainName>.pdb"; the runtime reads Mono's .mdb format).
        auto symbols = catalog::PackageFile::FromDisk("HostTests.pdb", std::string(SCRIPT_MODULES_DIR) + "/HostTests.dll.mdb");
        ASSERT_TRUE(symbols) << symbols.Error();
        files.push_back(std::move(symbols).Value());
        document.Assets.push_back({"HostTests.pdb", "text", "scripts", "HostTests.pdb"});
        for (auto& [asset, file] : extraAssets) {
            document.Assets.push_back(asset);
            files.push_back(std::move(file));
        }
        document.Packages = {BuildPackage(dir / "catalog", "scripts", std::move(files))};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / "catalog" / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();
        engine.Step();  // the first frame has no delta
    }
    void TearDown() override {
        Factory::GetAlgorithmFactory().tesselHook.reset();
        TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanAsyncOpHandles();
        TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanGameObjects(false);
        engine.Step();
    }

    // A host for the experience _domainName (entry type _domainName + ".Main"), stepped until
    // its load has finished one way or the other.
    std::unique_ptr<TesselHook> StartHost(const std::string& _domainName, bool _debug = false) {
        auto host = std::make_unique<TesselHook>(_debug);
        const size_t errors = ErrorCount();
        host->InitializeHook(_domainName, "Main");
        EXPECT_TRUE(StepUntil([&] { return host->IsInitialized() || ErrorCount() > errors; }))
            << "the load of " << _domainName << " never finished";
        return host;
    }

    size_t ErrorCount() const {
        size_t count = 0;
        for (const auto& entry : log.Entries()) count += entry.Level == engine::LogLevel::Error;
        return count;
    }

    // The calls the script noted since the last look.
    static std::string TakeCalls(const TesselHook& _host) {
        return script::ToStdString(_host.GetAppDomain()->InvokeStatic(_host.GetRuntimeEntryPoint(), "TakeCalls"));
    }

    void StepFixed(int _count = 1) {
        const int target = fixedSteps + _count;
        while (fixedSteps < target) engine.Step();
    }
};

// The adaptor tests' experience (AdaptorTests.cs) loaded for each test.
class AdaptorHostTest : public ScriptHostTest {
protected:
    void SetUp() override {
        modules.push_back("AdaptorTests");
        ScriptHostTest::SetUp();
        host = StartHost("AdaptorTests");
        ASSERT_TRUE(host->IsInitialized());
    }
    void TearDown() override {
        host.reset();
        ScriptHostTest::TearDown();
    }
    std::unique_ptr<TesselHook> host;
};

} // namespace tessel_test
