#pragma once
// A stepped engine with two local catalogs registered ("first": package "content", "second":
// package "extra"), and the content registry emptied before and after each test (it is a
// process-wide singleton that outlives the engine of a test).
#include <gtest/gtest.h>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Task.h"

namespace tessel_test {

inline std::string TemplateNamed(const std::string& _root) {
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + _root + R"(", "children": [{"name": "Part"}]}})";
}

class ContentTest : public CatalogTest {
protected:
    using Jobs = TesselModule::Runtime::Cores::Commom::AddressableJobs;

    void SetUp() override {
        Sweep();
        using catalog::PackageFile;
        catalog::CatalogDocument first;
        first.Packages = {BuildPackage(dir / "first", "content",
                                       {PackageFile::FromText("greeting.txt", "hello"),
                                        PackageFile::FromText("shared.txt", "from the first"),
                                        PackageFile::FromText("Fort.template.json", TemplateNamed("Fort")),
                                        PackageFile::FromText("Origin.template.json", TemplateNamed("AR Session Origin(Clone)"))})};
        first.Assets = {{"Greeting", "text", "content", "greeting.txt"},
                        {"Shared", "text", "content", "shared.txt"},
                        {"Fort", "template", "content", "Fort.template.json"},
                        {"ARSessionOrigin", "template", "content", "Origin.template.json"}};
        catalog::CatalogDocument second;
        second.Packages = {BuildPackage(dir / "second", "extra",
                                        {PackageFile::FromText("only.txt", "second only"),
                                         PackageFile::FromText("shared.txt", "from the second")})};
        second.Assets = {{"OnlyInSecond", "text", "extra", "only.txt"}, {"Shared", "text", "extra", "shared.txt"}};
        for (auto* doc : {&first, &second}) {
            const std::string name = doc == &first ? "first" : "second";
            auto added = system.AddLocalCatalog(WriteCatalog(dir / name / "catalog.json", *doc));
            ASSERT_TRUE(added) << added.Error();
        }
    }
    void TearDown() override {
        Sweep();
        engine.Step();  // deferred destroys
    }

    static void Sweep() {
        Jobs::GetInstance().CleanAsyncOpHandles();
        Jobs::GetInstance().CleanGameObjects(false);
    }
    static Jobs& Registry() { return Jobs::GetInstance(); }

    // Steps the engine until the task is done and gives its result (rethrowing its failure).
    template <class T>
    T Await(engine::Task<T> _task) {
        EXPECT_TRUE(StepUntil([&] { return _task.IsDone(); })) << "the task never completed";
        return std::move(_task).Get();
    }
};

} // namespace tessel_test
