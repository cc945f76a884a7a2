// AssetsDownloader against tessel-server over loopback HTTPS: which events come in which
// order for each path, their values, catalog and size-query failures, and record reuse.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"
#include "DownloaderFixture.h"
#include "content/AddressableJobs.h"

namespace {

using namespace tessel_test;
using Commom::AddressableJobs;
using Commom::AssetsDownloader;
using engine::LogLevel;

// Takes its own copy, so the caller keeps the full list for counting progress events. The order of
// the remaining events is preserved.
std::vector<std::string> WithoutProgress(std::vector<std::string> _lines) {
    _lines.erase(std::remove(_lines.begin(), _lines.end(), "progress"), _lines.end());
    return _lines;
}

class AssetsDownloaderTest : public DownloaderTest {
protected:
    // Runs one request to its end (finished or error) and gives the events.
    std::vector<std::string> Run(AssetsDownloader& _downloader, const std::string& _url, const std::string& _bundle) {
        // A new trace for each request, so events of an earlier run on the same downloader do not
        // count towards this one's end.
        EventTrace trace(_downloader);
        _downloader.GetBundleSizeAndDownload(_url, _bundle);
        // A non-fatal check, since fatal ones need a function returning void. After a timeout the
        // events seen so far are still returned for the caller's comparison.
        EXPECT_TRUE(StepUntil([&] { return trace.Finished + trace.Errors > 0; })) << "no finished or error event";
        StepFrames(5);  // nothing may follow
        return trace.Lines;
    }
    int RegisteredOperations() const { return AddressableJobs::GetInstance().GetAsyncOpHandlesCount(); }
};

struct SizeCase {
    size_t PackageBytes;
    std::string Start;          // the start event
    // Also serves as the mark of the path in the test below: 2 stands for the dependency download,
    // 1 for finishing without it.
    int RegisteredOperations;   // catalog load, plus the dependency download on that path
};

TEST_F(AssetsDownloaderTest, RemainingSizeSetsTheStartValuesAndPicksThePath) {
    const std::vector<SizeCase> cases = {
        {999, "start true 0", 2},    // under 1 KB: dependency download (completes with the bytes stored)
        {1000, "start false 1", 1},  // 1 KB and more: finished at once, fetched by the first load
        {1999, "start false 1", 1},  // the remainder is dropped
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.PackageBytes) + " bytes missing");
        // A name of its own gives each case a separate package, so what an earlier case stored on
        // the device cannot lower the missing size.
        const std::string name = "size" + std::to_string(c.PackageBytes);
        PublishedBundle bundle = Publish(name, c.PackageBytes);
        // The registry is shared and keeps operations of earlier cases, so the test compares the
        // difference and not the total.
        const int registeredBefore = RegisteredOperations();
        AssetsDownloader downloader(host);

        std::vector<std::string> lines = Run(downloader, bundle.CatalogUrl, name);

        EXPECT_EQ(WithoutProgress(lines), (std::vector<std::string>{c.Start, "finished " + name}));
        // Without a dependency download there is nothing to report progress on. On the other path
        // the number depends on timing and is left unchecked.
        if (c.RegisteredOperations == 1) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "progress"), 0);
        }
        EXPECT_EQ(RegisteredOperations() - registeredBefore, c.RegisteredOperations);
        // Read before LoadBundle, because that load would store the package on either path and
        // hide the difference.
        const bool storedBeforeLoad = catalogs.GetDeviceCache()->Contains(bundle.PackageUrl, bundle.Entry.Hash);
        EXPECT_EQ(storedBeforeLoad, c.RegisteredOperations == 2) << "only the dependency download fetches before the load";
        size_t loaded = 0;
        // Whichever path was taken, the content must end up loadable and complete.
        EXPECT_EQ(LoadBundle(bundle, &loaded), "");
        EXPECT_EQ(loaded, bundle.Payload.size());
    }
}

TEST_F(AssetsDownloaderTest, ContentOnTheDeviceStartsFromCacheAndFinishesWithoutProgress) {
    PublishedBundle bundle = Publish("ondevice", 40000);
    {
        AssetsDownloader first(host);
        // 40000 missing bytes give a start value of 40, and the request finishes without fetching.
        // It is the load on the next line that puts the package on the device, so it cannot be
        // dropped from the setup.
        ASSERT_EQ(Run(first, bundle.CatalogUrl, "ondevice"), (std::vector<std::string>{"start false 40", "finished ondevice"}));
        ASSERT_EQ(LoadBundle(bundle), "");
    }
    // The dependency download is complete before the progress routine's first step.
    AssetsDownloader second(host);
    // With nothing missing, the size falls below 1000 and the dependency path is taken. The lines
    // are compared unfiltered, so a single progress event would fail the test.
    EXPECT_EQ(Run(second, bundle.CatalogUrl, "ondevice"), (std::vector<std::string>{"start true 0", "finished ondevice"}));
    EXPECT_EQ(LoadBundle(bundle), "");
}

struct CatalogFailure {
    std::string Label;
    std::string Url;
};

TEST_F(AssetsDownloaderTest, CatalogThatFailsToLoadRaisesOnlyTheErrorWithTheCatalogSystemsMessage) {
    // The bundle is properly published, so in each case the URL is the one thing that is wrong.
    PublishedBundle bundle = Publish("faulty", 2000);
    const std::vector<CatalogFailure> cases = {
        {"unreachable server", "https://127.0.0.1:" + std::to_string(tessel_test::ClosedPort()) + "/content/faulty/catalog.json"},
        {"missing catalog", Origin() + "/content/faulty/absent.json"},
        {"unreadable catalog", bundle.CatalogUrl + "?tessel-fault=malformed-json"},
    };
    for (const CatalogFailure& c : cases) {
        SCOPED_TRACE(c.Label);
        // What the catalog system itself says about this URL.
        auto reference = catalogs.LoadContentCatalogAsync(c.Url);
        // The direct load serves as the yardstick: its message is what the downloader is expected
        // to pass on. It must have failed, or there would be no message to compare.
        ASSERT_TRUE(StepUntil([&] { return reference.IsDone(); }));
        ASSERT_EQ(reference.Status(), catalog::OperationStatus::Failed);

        AssetsDownloader downloader(host);
        std::vector<std::string> lines = Run(downloader, c.Url, "faulty");

        // One line in total means that neither a start nor a finished event came with the error.
        // The check is fatal because the first line is read below.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        if (c.Label == "unreachable server") {
            // curl's text carries the time the attempt took; the rest is fixed.
            EXPECT_EQ(lines[0].rfind("error catalog '" + c.Url + "' could not be loaded: ", 0), 0u) << lines[0];
        } else {
            EXPECT_EQ(lines[0], "error " + reference.OperationException());
        }
    }
}

TEST_F(AssetsDownloaderTest, BundleNameUnknownToTheCatalogEndsTheRequestWithALoggedError) {
    PublishedBundle bundle = Publish("known", 1500);
    AssetsDownloader downloader(host);
    // The trace is used directly instead of through Run(), which waits for a finished or error
    // event; this request raises neither.
    EventTrace trace(downloader);

    downloader.GetBundleSizeAndDownload(bundle.CatalogUrl, "unknown");

    // The log entry is the only sign that the request has ended, so it is what the test waits for.
    // The extra frames after it give a late event the chance to show up.
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart(LogLevel::Error, "no registered catalog"); }));
    StepFrames(5);
    EXPECT_TRUE(trace.Lines.empty()) << ::testing::PrintToString(trace.Lines);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Unhandled error in an asynchronous step: no registered catalog has the key 'unknown'"));
}

TEST_F(AssetsDownloaderTest, StoredRecordsShowTheValuesOfTheLatestEvent) {
    PublishedBundle large = Publish("reuse-large", 3000);
    PublishedBundle small = Publish("reuse-small", 999);
    AssetsDownloader downloader(host);
    // These pointers are kept beyond the callback on purpose. That works because the downloader
    // reuses its event records and stays alive until the end of the test.
    const Commom::DownloadStartEventArgs* keptStart = nullptr;
    const Commom::DownloadFinishedEventArgs* keptFinished = nullptr;
    AssetsDownloader::Observers::Handler keepStart([&](AssetsDownloader&, const Commom::EventArgs& _args) {
        // Only the first event's record is kept. Whatever the pointer shows after the second run
        // was therefore written into that same record.
        if (!keptStart) keptStart = dynamic_cast<const Commom::DownloadStartEventArgs*>(&_args);
    });
    AssetsDownloader::Observers::Handler keepFinished([&](AssetsDownloader&, const Commom::EventArgs& _args) {
        if (!keptFinished) keptFinished = dynamic_cast<const Commom::DownloadFinishedEventArgs*>(&_args);
    });
    downloader.DownloadStartObservers += keepStart;
    downloader.DownloadFinishedObservers += keepFinished;

    ASSERT_EQ(Run(downloader, large.CatalogUrl, "reuse-large"), (std::vector<std::string>{"start false 3", "finished reuse-large"}));
    ASSERT_NE(keptStart, nullptr);
    ASSERT_NE(keptFinished, nullptr);
    EXPECT_FALSE(keptStart->IsLoadFromCache);

    ASSERT_EQ(WithoutProgress(Run(downloader, small.CatalogUrl, "reuse-small")),
              (std::vector<std::string>{"start true 0", "finished reuse-small"}));
    // The flag was false after the first run and no new pointer was taken since, so the change
    // proves that the record was overwritten. An observer that needs the values later has to copy
    // them.
    EXPECT_TRUE(keptStart->IsLoadFromCache);
    EXPECT_EQ(keptStart->DownloadFileSize, 0.0f);
    EXPECT_EQ(keptFinished->DownloadFileName, "reuse-small");
    // The handlers and the variables they capture are declared after the downloader and so are
    // destroyed before it; they are detached while they still exist.
    downloader.DownloadStartObservers -= keepStart;
    downloader.DownloadFinishedObservers -= keepFinished;
}

TEST_F(AssetsDownloaderTest, DownloaderDroppedMidRequestStaysSilentWhileItsSuccessorFinishes) {
    // 999 bytes select the dependency download, the path that reports progress, so there is a
    // moment to drop the request halfway. The successor's 1200 bytes take the other path.
    PublishedBundle first = Publish("dropped", 999);
    PublishedBundle second = Publish("successor", 1200);
    auto dropped = std::make_unique<AssetsDownloader>(host);
    int droppedEvents = 0;
    bool progressed = false;
    AssetsDownloader::Observers::Handler count([&](AssetsDownloader&, const Commom::EventArgs&) { ++droppedEvents; });
    AssetsDownloader::Observers::Handler sawProgress([&](AssetsDownloader&, const Commom::EventArgs&) { progressed = true; });
    // One counter covers both closing events, so any ending of the dropped request would show.
    // Progress is watched separately, as it is expected before the drop.
    dropped->DownloadFinishedObservers += count;
    dropped->DownloadErrorObservers += count;
    dropped->DownloadingObservers += sawProgress;
    dropped->GetBundleSizeAndDownload(first.CatalogUrl, "dropped");
    // The progress routine's first step runs as the dependency download starts, before the
    // download's bytes can have arrived.
    ASSERT_TRUE(StepUntil([&] { return progressed; }));
    // Makes sure that the request is still open; dropping a finished one would prove nothing.
    ASSERT_EQ(droppedEvents, 0);
    // The handlers stay attached through the destruction, so an event raised during it or
    // afterwards would still be counted.
    dropped.reset();  // as the experience entry does when the next experience is opened

    AssetsDownloader successor(host);
    EXPECT_EQ(Run(successor, second.CatalogUrl, "successor"), (std::vector<std::string>{"start false 1", "finished successor"}));
    // Further frames give the dropped request's leftover work time to complete, which must not
    // bring its events back.
    StepFrames(30);
    EXPECT_EQ(droppedEvents, 0);
}

} // namespace
