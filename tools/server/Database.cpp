/*
 * Stores and reads the server's records through one SQLite connection. Open creates or checks the
 * schema before handing out the object; after that each public method locks the mutex, prepares
 * its statements, and copies rows into plain structs, so no SQLite handle leaves the class. Work
 * that spans several writes runs in a Transaction, which rolls back unless Commit was reached.
 * Errors surface as exceptions from Statement and Exec, and Open alone converts them into a failed
 * Result.
 */
#include "Database.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessel_server {
namespace {

// Written to the meta table of a new file and compared on later opens; a file with another number
// is refused, not migrated.
constexpr int kSchemaVersion = 1;

// Runs on every open, so each statement needs IF NOT EXISTS. That clause leaves an existing table
// as it is: a changed column here does not reach old files, which is what the schema number has to
// signal. Localized texts and string lists are kept as JSON in TEXT columns.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS projects (
  project_id INTEGER PRIMARY KEY, operate_id INTEGER NOT NULL UNIQUE, project_name TEXT NOT NULL UNIQUE,
  sort_order INTEGER NOT NULL, view_num INTEGER NOT NULL,
  title TEXT NOT NULL, list_summary TEXT NOT NULL, detail_content TEXT NOT NULL,
  list_image TEXT NOT NULL, detail_video TEXT NOT NULL, detail_images TEXT NOT NULL, recognize_images TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS project_resources (
  project_id INTEGER NOT NULL REFERENCES projects(project_id), platform TEXT NOT NULL,
  json TEXT NOT NULL, bundle TEXT NOT NULL, hash TEXT NOT NULL, bundle_size TEXT NOT NULL,
  PRIMARY KEY (project_id, platform));
CREATE TABLE IF NOT EXISTS ads (
  id INTEGER PRIMARY KEY, position TEXT NOT NULL, sort_order INTEGER NOT NULL, title TEXT NOT NULL,
  data_type TEXT NOT NULL, data_id TEXT NOT NULL, image TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS versions (
  platform TEXT NOT NULL, build INTEGER NOT NULL, version TEXT NOT NULL, type INTEGER NOT NULL,
  title TEXT NOT NULL, content TEXT NOT NULL, PRIMARY KEY (platform, build));
CREATE TABLE IF NOT EXISTS pictures (
  name TEXT PRIMARY KEY, project_id INTEGER NOT NULL REFERENCES projects(project_id));
CREATE TABLE IF NOT EXISTS users (
  user_id INTEGER PRIMARY KEY AUTOINCREMENT, device TEXT NOT NULL UNIQUE, nickname TEXT NOT NULL,
  lang TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT, batch INTEGER NOT NULL, seq INTEGER NOT NULL,
  received_at INTEGER NOT NULL, platform TEXT NOT NULL, device TEXT NOT NULL,
  event TEXT NOT NULL, event_value TEXT NOT NULL, project_id TEXT, user_id INTEGER);
)sql";

// sqlite3_errmsg describes the latest call on the connection, so this has to be called before
// anything else uses it.
[[noreturn]] void Fail(sqlite3* _db, const std::string& _what) {
    throw std::runtime_error("database: " + _what + ": " + sqlite3_errmsg(_db));
}

void Exec(sqlite3* _db, const char* _sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, _sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        // SQLite allocated the message, so it is copied and then released before the throw.
        sqlite3_free(message);
        throw std::runtime_error(std::string("database: ") + text);
    }
}

// A prepared statement with bound parameters (numbered from 1).
class Statement {
public:
    // When the constructor throws, the destructor does not run; nothing leaks, because
    // sqlite3_prepare_v2 leaves stmt null on failure.
    Statement(sqlite3* _db, const char* _sql) : db(_db) {
        if (sqlite3_prepare_v2(db, _sql, -1, &stmt, nullptr) != SQLITE_OK) Fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int _i, int64_t _v) {
        Check(sqlite3_bind_int64(stmt, _i, _v));
        return *this;
    }
    Statement& Bind(int _i, int _v) { return Bind(_i, int64_t(_v)); }
    Statement& Bind(int _i, const std::string& _v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers rely on that when they
        // bind temporaries such as the result of ToJson, which are gone by the time Run executes.
        Check(sqlite3_bind_text(stmt, _i, _v.data(), int(_v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // An empty optional is stored as NULL; a filled one goes to the overload for its value type.
    template <class T>
    Statement& Bind(int _i, const std::optional<T>& _v) {
        if (_v) return Bind(_i, *_v);
        Check(sqlite3_bind_null(stmt, _i));
        return *this;
    }

    // True means a row is ready for Int and Text, false means the statement has finished; other
    // results, such as a constraint violation or a busy timeout, throw.
    bool Step() {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db, "step");
    }
    // Executes a write and makes the statement ready for the next row. SQLite refuses new bindings
    // until the reset, and clearing the old ones means a parameter left unbound becomes NULL
    // instead of silently repeating the previous row's value.
    void Run() {
        Step();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    int64_t Int(int _col) const { return sqlite3_column_int64(stmt, _col); }
    std::string Text(int _col) const {
        const unsigned char* text = sqlite3_column_text(stmt, _col);
        // A NULL column reads as an empty string. The explicit length keeps text with embedded
        // zero bytes whole.
        return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(stmt, _col))) : std::string();
    }

private:
    void Check(int _rc) {
        if (_rc != SQLITE_OK) Fail(db, "bind");
    }
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

// Scope guard for a group of writes. Declare it after the mutex lock and before the statements:
// destruction runs in reverse, so the statements are finalized first, then the rollback happens,
// and the mutex is released last.
class Transaction {
public:
    // IMMEDIATE takes the write lock up front, so a method that reads and then writes cannot find
    // another connection's write in between.
    explicit Transaction(sqlite3* _db) : db(_db) { Exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Calls sqlite3_exec directly because Exec throws, and an exception leaving a destructor
        // would end the process.
        if (!committed) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        Exec(db, "COMMIT");
        // Set only after COMMIT succeeded, so a failed commit is still rolled back.
        committed = true;
    }

private:
    sqlite3* db;
    bool committed = false;
};

std::string ToJson(const LocalizedText& _text) { return nlohmann::json(_text).dump(); }
std::string ToJson(const std::vector<std::string>& _list) { return nlohmann::json(_list).dump(); }

LocalizedText TextsFrom(const std::string& _json) {
    // With exceptions switched off, malformed JSON yields a discarded value, which is not an
    // object and so becomes an empty text set.
    auto value = nlohmann::json::parse(_json, nullptr, false);
    return value.is_object() ? value.get<LocalizedText>() : LocalizedText{};
}
std::vector<std::string> ListFrom(const std::string& _json) {
    auto value = nlohmann::json::parse(_json, nullptr, false);
    return value.is_array() ? value.get<std::vector<std::string>>() : std::vector<std::string>{};
}

} // namespace

engine::Result<std::unique_ptr<Database>> Database::Open(const std::filesystem::path& _file) {
    using R = engine::Result<std::unique_ptr<Database>>;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // Ownership is taken before rc is checked, since SQLite usually returns a handle even when
    // opening fails. That handle has to be closed, and the error message below is read from it
    // while it is still open.
    std::unique_ptr<Database> database(new Database(db));
    if (rc != SQLITE_OK) return R::Failure(_file.string() + ": cannot open the database (" + sqlite3_errmsg(db) + ")");
    try {
        // A lock held by another connection is waited for up to 5000 ms before a statement fails
        // as busy.
        sqlite3_busy_timeout(db, 5000);
        // Foreign key enforcement is a setting of the connection, not of the file, so it has to be
        // switched on at each open.
        Exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        Exec(db, kSchema);
        Statement read(db, "SELECT value FROM meta WHERE key = 'schema'");
        // A new file has no schema row and gets "1"; a file that says "2" is refused with both
        // numbers in the message.
        if (read.Step()) {
            if (read.Text(0) != std::to_string(kSchemaVersion))
                return R::Failure(_file.string() + ": database schema " + read.Text(0) + " is not the supported " +
                                  std::to_string(kSchemaVersion));
        } else {
            Statement write(db, "INSERT INTO meta (key, value) VALUES ('schema', ?1)");
            write.Bind(1, std::to_string(kSchemaVersion)).Run();
        }
    } catch (const std::exception& error) {
        return R::Failure(_file.string() + ": " + error.what());
    }
    return R::Success(std::move(database));
}

Database::~Database() { sqlite3_close_v2(db); }

bool Database::HasCatalog() {
    std::lock_guard lock(mutex);
    // ReplaceCatalog writes the 'seed' row in the same transaction as the catalog, so finding it
    // means a complete catalog was committed, even if that catalog was empty.
    Statement read(db, "SELECT 1 FROM meta WHERE key = 'seed'");
    return read.Step();
}

void Database::ReplaceCatalog(const SeedData& _seed, const std::string& _source, int64_t _now) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    // Pictures and resources reference projects, so they have to go first; with foreign keys
    // enforced, deleting projects before them would fail.
    Exec(db, "DELETE FROM pictures; DELETE FROM project_resources; DELETE FROM projects; DELETE FROM ads; DELETE FROM versions;");

    Statement project(db, "INSERT INTO projects (project_id, operate_id, project_name, sort_order, view_num, title, "
                          "list_summary, detail_content, list_image, detail_video, detail_images, recognize_images) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    Statement resource(db, "INSERT INTO project_resources (project_id, platform, json, bundle, hash, bundle_size) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // The position in the seed becomes the sort order: the third project gets 2. The counter
    // restarts for the ads.
    int order = 0;
    for (const SeedProject& p : _seed.Projects) {
        project.Bind(1, p.ProjectId).Bind(2, p.OperateId).Bind(3, p.ProjectName).Bind(4, order++).Bind(5, p.ViewNum);
        project.Bind(6, ToJson(p.Title)).Bind(7, ToJson(p.ListSummary)).Bind(8, ToJson(p.DetailContent));
        project.Bind(9, p.ListImage).Bind(10, p.DetailVideo).Bind(11, ToJson(p.DetailImages)).Bind(12, ToJson(p.RecognizeImages));
        project.Run();
        // Stores up to two resource rows per project and skips a platform the seed leaves out. The
        // names here have to agree with the "ios" test in LoadProject.
        for (const auto& [platform, r] : {std::pair{"android", &p.Android}, std::pair{"ios", &p.Ios}}) {
            if (!*r) continue;
            resource.Bind(1, p.ProjectId).Bind(2, std::string(platform)).Bind(3, (*r)->Json).Bind(4, (*r)->Bundle);
            resource.Bind(5, (*r)->Hash).Bind(6, (*r)->BundleSize).Run();
        }
    }

    Statement ad(db, "INSERT INTO ads (id, position, sort_order, title, data_type, data_id, image, start_time, end_time) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    order = 0;
    for (const SeedAd& a : _seed.Ads) {
        ad.Bind(1, a.Id).Bind(2, a.Position).Bind(3, order++).Bind(4, ToJson(a.Title)).Bind(5, a.DataType);
        ad.Bind(6, a.DataId).Bind(7, a.Image).Bind(8, a.StartTime).Bind(9, a.EndTime).Run();
    }

    Statement version(db, "INSERT INTO versions (platform, build, version, type, title, content) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const SeedVersion& v : _seed.Versions) {
        version.Bind(1, v.Platform).Bind(2, v.Build).Bind(3, v.Version).Bind(4, int64_t(v.Type));
        version.Bind(5, ToJson(v.Title)).Bind(6, ToJson(v.Content)).Run();
    }

    // Turns the seed's project name into an id through a SELECT, so the projects have to be
    // inserted already. A name that matches no project selects no row, and the picture is then
    // left out without an error.
    Statement picture(db, "INSERT INTO pictures (name, project_id) "
                          "SELECT ?1, project_id FROM projects WHERE project_name = ?2");
    for (const SeedPicture& pic : _seed.Pictures) picture.Bind(1, pic.Name).Bind(2, pic.Project).Run();

    Statement meta(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    meta.Bind(1, std::string("seed")).Bind(2, _source).Run();
    meta.Bind(1, std::string("seeded_at")).Bind(2, std::to_string(_now)).Run();
    meta.Bind(1, std::string("avatar")).Bind(2, _seed.Avatar).Run();
    transaction.Commit();
}

std::string Database::Avatar() {
    std::lock_guard lock(mutex);
    Statement read(db, "SELECT value FROM meta WHERE key = 'avatar'");
    return read.Step() ? read.Text(0) : std::string();
}

std::vector<SeedAd> Database::Ads(const std::string& _position) {
    std::lock_guard lock(mutex);
    Statement read(db, "SELECT id, title, data_type, data_id, image, start_time, end_time FROM ads "
                       "WHERE position = ?1 ORDER BY sort_order");
    read.Bind(1, _position);
    std::vector<SeedAd> ads;
    while (read.Step()) {
        SeedAd a;
        a.Id = int(read.Int(0));
        a.Position = _position;
        a.Title = TextsFrom(read.Text(1));
        a.DataType = read.Text(2);
        a.DataId = read.Text(3);
        a.Image = read.Text(4);
        a.StartTime = read.Text(5);
        a.EndTime = read.Text(6);
        ads.push_back(std::move(a));
    }
    return ads;
}

// Does not lock, because its callers already hold the mutex and std::mutex is not recursive;
// calling a public method from here would deadlock. Callers pass an id they have just read under
// that same lock, so a missing row is treated as an error and not as an empty result.
SeedProject Database::LoadProject(int _projectId) {
    Statement read(db, "SELECT project_id, operate_id, project_name, view_num, title, list_summary, detail_content, "
                       "list_image, detail_video, detail_images, recognize_images FROM projects WHERE project_id = ?1");
    read.Bind(1, _projectId);
    SeedProject p;
    if (!read.Step()) throw std::runtime_error("database: project " + std::to_string(_projectId) + " vanished");
    p.ProjectId = int(read.Int(0));
    p.OperateId = int(read.Int(1));
    p.ProjectName = read.Text(2);
    p.ViewNum = int(read.Int(3));
    p.Title = TextsFrom(read.Text(4));
    p.ListSummary = TextsFrom(read.Text(5));
    p.DetailContent = TextsFrom(read.Text(6));
    p.ListImage = read.Text(7);
    p.DetailVideo = read.Text(8);
    p.DetailImages = ListFrom(read.Text(9));
    p.RecognizeImages = ListFrom(read.Text(10));

    Statement resources(db, "SELECT platform, json, bundle, hash, bundle_size FROM project_resources WHERE project_id = ?1");
    resources.Bind(1, _projectId);
    // There are zero to two rows, and a platform without one keeps its default value. Anything
    // other than "ios" lands in Android.
    while (resources.Step()) {
        SeedResource r{resources.Text(1), resources.Text(2), resources.Text(3), resources.Text(4)};
        (resources.Text(0) == "ios" ? p.Ios : p.Android) = std::move(r);
    }
    return p;
}

std::vector<SeedProject> Database::Projects() {
    std::lock_guard lock(mutex);
    // The ids are collected first and the statement closed before the projects are loaded. Each
    // load runs two queries, so a catalog of 10 projects costs 1 + 20 = 21.
    std::vector<int> ids;
    {
        Statement read(db, "SELECT project_id FROM projects ORDER BY sort_order");
        while (read.Step()) ids.push_back(int(read.Int(0)));
    }
    std::vector<SeedProject> projects;
    for (int id : ids) projects.push_back(LoadProject(id));
    return projects;
}

std::optional<SeedProject> Database::ProjectByOperateId(int _operateId) {
    std::lock_guard lock(mutex);
    Statement read(db, "SELECT project_id FROM projects WHERE operate_id = ?1");
    read.Bind(1, _operateId);
    if (!read.Step()) return std::nullopt;
    return LoadProject(int(read.Int(0)));
}

std::optional<SeedProject> Database::ProjectForPicture(const std::string& _pictureName) {
    std::lock_guard lock(mutex);
    Statement read(db, "SELECT project_id FROM pictures WHERE name = ?1");
    read.Bind(1, _pictureName);
    if (!read.Step()) return std::nullopt;
    return LoadProject(int(read.Int(0)));
}

std::optional<SeedVersion> Database::LatestVersion(const std::string& _platform) {
    std::lock_guard lock(mutex);
    // Build is an integer column, so the order is numeric: of builds 9 and 12, 12 is returned. The
    // version text plays no part in the choice.
    Statement read(db, "SELECT build, version, type, title, content FROM versions WHERE platform = ?1 "
                       "ORDER BY build DESC LIMIT 1");
    read.Bind(1, _platform);
    if (!read.Step()) return std::nullopt;
    SeedVersion v;
    v.Platform = _platform;
    v.Build = int(read.Int(0));
    v.Version = read.Text(1);
    v.Type = uint32_t(read.Int(2));
    v.Title = TextsFrom(read.Text(3));
    v.Content = TextsFrom(read.Text(4));
    return v;
}

// Works the same for new and known devices: insert if absent, name if unnamed, then read back. All
// three steps share one transaction, so a failure leaves no half-made user.
UserRecord Database::SignIn(const std::string& _device, int64_t _now) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    // The UNIQUE device column makes this a no-op for a known device, which keeps its number,
    // nickname and created_at.
    Statement insert(db, "INSERT OR IGNORE INTO users (device, nickname, created_at) VALUES (?1, '', ?2)");
    insert.Bind(1, _device).Bind(2, _now).Run();
    // A new user is named after its number.
    Statement name(db, "UPDATE users SET nickname = 'Visitor ' || user_id WHERE device = ?1 AND nickname = ''");
    name.Bind(1, _device).Run();
    Statement read(db, "SELECT user_id, nickname, lang FROM users WHERE device = ?1");
    read.Bind(1, _device);
    if (!read.Step()) Fail(db, "sign-in");
    UserRecord user{int(read.Int(0)), _device, read.Text(1), read.Text(2)};
    transaction.Commit();
    return user;
}

std::optional<UserRecord> Database::User(int _userId) {
    std::lock_guard lock(mutex);
    Statement read(db, "SELECT user_id, device, nickname, lang FROM users WHERE user_id = ?1");
    read.Bind(1, _userId);
    if (!read.Step()) return std::nullopt;
    return UserRecord{int(read.Int(0)), read.Text(1), read.Text(2), read.Text(3)};
}

void Database::SetUserLanguage(int _userId, const std::string& _lang) {
    std::lock_guard lock(mutex);
    // The comparison avoids a write when the language is unchanged. An unknown user id matches no
    // row and is not an error.
    Statement write(db, "UPDATE users SET lang = ?2 WHERE user_id = ?1 AND lang <> ?2");
    write.Bind(1, _userId).Bind(2, _lang).Run();
}

int64_t Database::StoreEvents(const AnalyticsBatch& _batch) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    // An empty table gives batch 1, and a highest batch of 4 gives 5. The transaction already
    // holds the write lock, so another connection cannot pick the same number before these rows
    // are in. A batch without events stores nothing, so its number is handed out again.
    Statement next(db, "SELECT COALESCE(MAX(batch), 0) + 1 FROM events");
    next.Step();
    int64_t batch = next.Int(0);
    Statement insert(db, "INSERT INTO events (batch, seq, received_at, platform, device, event, event_value, project_id, user_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Restarts at 0 for each batch, so batch and seq together preserve the order of the events.
    int seq = 0;
    for (const AnalyticsEvent& e : _batch.Events) {
        insert.Bind(1, batch).Bind(2, seq++).Bind(3, _batch.ReceivedAtMs).Bind(4, _batch.Platform).Bind(5, _batch.Device);
        // The project and user are optional and are stored as NULL when absent; they repeat on
        // each row of the batch.
        insert.Bind(6, e.Event).Bind(7, e.Value).Bind(8, _batch.ProjectId).Bind(9, _batch.UserId).Run();
    }
    transaction.Commit();
    return batch;
}

} // namespace tessel_server
