/*
 * Checks that an instantiation still pending when its engine is destroyed ends with an error, so
 * that the coroutine awaiting it resumes and its frame is freed. The test starts the
 * instantiation, never steps the engine, and leaves the scope that owns it. It then reads a flag
 * and an error text which the coroutine wrote through pointers, so both locals are declared
 * outside that scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "CatalogTestSupport.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"

namespace {

using catalog::CatalogDocument;
using catalog::OperationStatus;
using catalog::PackageFile;

// Records that the frame holding it was destroyed.
struct FrameProbe {
    bool* Destroyed;
    ~FrameProbe() { *Destroyed = true; }
};

// Holds the handle in its frame, as callers that await an instantiation do.
engine::Task<> AwaitInstance(catalog::OperationHandle<engine::Ref<engine::SceneObject>> _handle, bool* _destroyed,
                             std::string* _error) {
    // Stands outside the try block, so it lives until the coroutine body ends or its suspended
    // frame is destroyed.
    FrameProbe probe{_destroyed};
    try {
        co_await _handle.Task();
        *_error = "succeeded";
    } catch (const catalog::OperationError& e) {
        *_error = e.what();
    }
}

TEST(CatalogShutdown, AnInstantiationPendingAtShutdownFailsAndFreesItsAwaiter) {
    tessel_test::TempDir dir;
    settings::Settings settings;
    settings.Set("AllowLocalContent", "true");
    settings::Settings::SetCurrent(&settings);
    bool destroyed = false;
    std::string error;
    {
        engine::Engine engine;
        auto& system = engine.GetSubsystem<catalog::CatalogSystem>();
        system.SetCacheFolders(dir / "cache/packages", dir / "cache/tmp");
        CatalogDocument doc;
        doc.Packages.push_back(tessel_test::BuildPackage(
            dir / "packages", "castle", {PackageFile::FromText("Castle.template.json", tessel_test::kTemplate)}));
        doc.Assets = {catalog::AssetEntry{"Castle", "template", "castle", "Castle.template.json"}};
        ASSERT_TRUE(system.AddLocalCatalog(tessel_test::WriteCatalog(dir / "packages/castle.json", doc)));

        auto instantiation = system.InstantiateAsync("Castle");
        // No frame runs: the package's file work completes only through the main-thread queue.
        ASSERT_EQ(instantiation.Status(), OperationStatus::None);
        // The returned Task is dropped at once; the frame is expected to outlive it, suspended on
        // the handle.
        AwaitInstance(std::move(instantiation), &destroyed, &error);
        EXPECT_FALSE(destroyed);
    }
    settings::Settings::SetCurrent(nullptr);
    EXPECT_TRUE(destroyed) << "the coroutine awaiting the pending instantiation was never freed";
    // A frame destroyed without being resumed would also set the flag but leave this text empty,
    // so both checks are needed.
    EXPECT_EQ(error, "the catalog system was shut down");
}

} // namespace
