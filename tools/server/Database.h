#pragma once
// Database: tessel-server's SQLite file — the catalog tables filled from a seed (projects,
// their resources, ads, versions, picture bindings), the signed-in users and the analytics
// events. One connection behind a mutex, so every method may be called from any of the
// HTTP worker threads. Statements use bound parameters only. Methods throw
// std::runtime_error on an SQLite failure; the routes turn that into an error reply.
// The file is in WAL mode: another connection (a test) may read it while the server runs,
// and sees each analytics batch once its request has been answered.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Seed.h"
#include "platform/engine/Result.h"

struct sqlite3;

namespace tessel_server {

struct UserRecord {
    int UserId = 0;
    std::string Device;
    std::string Nickname;
    std::string Lang;  // last reply language the user asked for; empty when none yet
};

struct AnalyticsEvent {
    std::string Event;
    std::string Value;
};

struct AnalyticsBatch {
    std::string Platform;
    std::string Device;
    std::optional<std::string> ProjectId;  // as sent
    std::optional<int> UserId;             // from a valid passport
    int64_t ReceivedAtMs = 0;
    std::vector<AnalyticsEvent> Events;    // in form order
};

class Database {
public:
    static engine::Result<std::unique_ptr<Database>> Open(const std::filesystem::path& _file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool HasCatalog();
    // Replaces every catalog table in one transaction; users and events are kept.
    void ReplaceCatalog(const SeedData& _seed, const std::string& _source, int64_t _now);

    std::string Avatar();
    std::vector<SeedAd> Ads(const std::string& _position);
    std::vector<SeedProject> Projects();
    std::optional<SeedProject> ProjectByOperateId(int _operateId);
    std::optional<SeedProject> ProjectForPicture(const std::string& _pictureName);
    std::optional<SeedVersion> LatestVersion(const std::string& _platform);

    // The user of a device, created on its first sign-in.
    UserRecord SignIn(const std::string& _device, int64_t _now);
    std::optional<UserRecord> User(int _userId);
    void SetUserLanguage(int _userId, const std::string& _lang);

    // Returns the batch number given to the stored events.
    int64_t StoreEvents(const AnalyticsBatch& _batch);

private:
    explicit Database(sqlite3* _db) : db(_db) {}
    SeedProject LoadProject(int _projectId);  // mutex held

    std::mutex mutex;
    sqlite3* db;
};

} // namespace tessel_server
