/*
 * Stores typed key/value entries in two tables of one SQLite file, kept apart so the same key can
 * exist in both. Open sets up the connection in a fixed order and gives up at the first step that
 * fails; the finished store owns that connection. Both tables work through the shared connection,
 * using their index to pick cached statements. A call borrows one statement, binds, steps and
 * copies any result out before the statement is reset. Failed writes are logged and returned,
 * while failed reads are logged and look like a missing entry.
 */
#include "platform/device/KeyValueStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sqlite3.h>

#include "platform/engine/Log.h"

namespace device {
namespace detail {

namespace {

// Stamped into the file's user_version by Open, which refuses a file with a higher number.
constexpr int schemaVersion = 1;

struct TableSpec {
    const char* Name;      // what messages call it
    const char* SqlTable;  // fixed identifiers only; keys and values are always bound
};
// Position is the table index: 0 for app, 1 for script. The KeyValueStore constructor and
// KeyValueConnection::tables rely on this order and size.
constexpr std::array<TableSpec, 2> tableSpecs{{{"app", "app_entries"}, {"script", "script_entries"}}};

// Sole owner of a prepared statement; a copy would finalize the same handle twice.
class Statement {
public:
    Statement() = default;
    ~Statement() { Finalize(); }
    // Clearing the pointer makes a second call harmless, because finalizing null does nothing. The
    // destructor depends on this after the connection has already finalized its statements.
    void Finalize() {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* stmt = nullptr;
};

// Leaves a cached statement ready for its next use however the call ends.
class Use {
public:
    explicit Use(sqlite3_stmt* _stmt) : stmt(_stmt) {}
    // A SELECT that stopped on its first row keeps a read transaction open until it is reset.
    // Reset leaves bindings in place, so they are cleared separately. Column pointers die here, so
    // results must be copied before the Use goes out of scope.
    ~Use() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return stmt; }

private:
    sqlite3_stmt* stmt;
};

// The key is parameter 1 in every statement that takes one. The explicit length means the view
// needs no terminator, and SQLITE_TRANSIENT makes SQLite take its own copy.
void BindKey(sqlite3_stmt* _stmt, std::string_view _key) {
    sqlite3_bind_text(_stmt, 1, _key.data(), int(_key.size()), SQLITE_TRANSIENT);
}

} // namespace

class KeyValueConnection {
public:
    struct TableStatements {
        Statement Get, Put, Has, Erase, Clear, Keys;
    };

    // Member destructors run only after this body, which would be too late for the statements,
    // hence the explicit loop. Closing a null handle is a no-op, so a connection that never opened
    // can be destroyed too.
    ~KeyValueConnection() {
        // Statements go before the connection they belong to.
        for (TableStatements& t : tables)
            for (Statement* s : {&t.Get, &t.Put, &t.Has, &t.Erase, &t.Clear, &t.Keys}) s->Finalize();
        sqlite3_close_v2(db);
    }

    sqlite3* db = nullptr;
    std::string path;
    std::array<TableStatements, 2> tables;

    // Describes the latest failed call on this connection, so read it before making another. The
    // handle is null only before opening or when SQLite could not allocate it.
    std::string Message() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // Runs SQL that returns at most one text row (pragmas); the row's first column or "".
    engine::Result<std::string> QueryText(const char* _sql) {
        Statement statement;
        if (sqlite3_prepare_v2(db, _sql, -1, &statement.stmt, nullptr) != SQLITE_OK)
            return engine::Result<std::string>::Failure(Message());
        std::string text;
        int rc = sqlite3_step(statement.stmt);
        // Stepping on to the end lets an error after the first row surface as a failure. A NULL
        // column leaves the text empty.
        if (rc == SQLITE_ROW) {
            if (const unsigned char* value = sqlite3_column_text(statement.stmt, 0)) text = reinterpret_cast<const char*>(value);
            while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {}
        }
        if (rc != SQLITE_DONE) return engine::Result<std::string>::Failure(Message());
        return engine::Result<std::string>::Success(std::move(text));
    }

    // Accepts several statements separated by semicolons and stops at the first that fails,
    // leaving any transaction already begun still open.
    engine::Result<void> Exec(const char* _sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, _sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : Message();
            sqlite3_free(error);
            return engine::Result<void>::Failure(message);
        }
        return engine::Result<void>::Success();
    }

    engine::Result<void> Prepare(Statement& _statement, const std::string& _sql) {
        if (sqlite3_prepare_v3(db, _sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &_statement.stmt, nullptr) != SQLITE_OK)
            return engine::Result<void>::Failure(Message());
        return engine::Result<void>::Success();
    }

    // Preparing resolves table names, so the tables must exist by now. Names are joined into the
    // SQL because identifiers cannot be bound: index 1 gives "SELECT value FROM script_entries
    // WHERE key = ?1".
    engine::Result<void> PrepareTable(int _index) {
        const std::string t = tableSpecs[_index].SqlTable;
        TableStatements& s = tables[_index];
        // Put replaces both value and type on a duplicate key: storing 3 and then "high" leaves
        // one text row.
        for (auto [statement, sql] : std::initializer_list<std::pair<Statement*, std::string>>{
                 {&s.Get, "SELECT value FROM " + t + " WHERE key = ?1"},
                 {&s.Put, "INSERT INTO " + t + " (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
                 {&s.Has, "SELECT 1 FROM " + t + " WHERE key = ?1"},
                 {&s.Erase, "DELETE FROM " + t + " WHERE key = ?1"},
                 {&s.Clear, "DELETE FROM " + t},
                 {&s.Keys, "SELECT key FROM " + t + " ORDER BY key"},
             }) {
            if (auto prepared = Prepare(*statement, sql); !prepared) return prepared;
        }
        return engine::Result<void>::Success();
    }

    // Steps a write statement to completion; logs and reports a failure.
    engine::Result<void> Write(sqlite3_stmt* _stmt, int _table, std::string_view _what) {
        if (sqlite3_step(_stmt) == SQLITE_DONE) return engine::Result<void>::Success();
        std::string message = "Key/value store " + path + ": " + std::string(_what) + " in the " +
                              tableSpecs[_table].Name + " table failed: " + Message();
        engine::Log::Error(message);
        return engine::Result<void>::Failure(std::move(message));
    }

    // Steps a read of one value; the column's type when a row came, SQLITE_NULL otherwise.
    int ReadValue(sqlite3_stmt* _stmt, int _table) {
        // A missing row and a failed read both give SQLITE_NULL, but only the failure is logged.
        // The value column is NOT NULL, so a stored entry cannot be mistaken for a missing one. On
        // success the statement stays on its row for the caller to fetch the column.
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return sqlite3_column_type(_stmt, 0);
        if (rc != SQLITE_DONE)
            engine::Log::Error("Key/value store " + path + ": reading the " + tableSpecs[_table].Name +
                               " table failed: " + Message());
        return SQLITE_NULL;
    }
};

} // namespace detail

using detail::KeyValueConnection;

KeyValueTable::KeyValueTable(KeyValueConnection& _connection, std::string _name, int _index)
    : connection(_connection), name(std::move(_name)), index(_index) {}

std::string KeyValueTable::GetString(std::string_view _key, std::string_view _default) const {
    detail::Use get(connection.tables[index].Get.stmt);
    detail::BindKey(*get, _key);
    // The type is tested before fetching because SQLite would convert: an entry stored as the
    // integer 5 yields the default here, not "5".
    if (connection.ReadValue(*get, index) != SQLITE_TEXT) return std::string(_default);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*get, 0));
    // The byte count keeps text with embedded zero bytes whole.
    return std::string(text, size_t(sqlite3_column_bytes(*get, 0)));
}

std::int64_t KeyValueTable::GetInt(std::string_view _key, std::int64_t _default) const {
    detail::Use get(connection.tables[index].Get.stmt);
    detail::BindKey(*get, _key);
    // No conversion from other types: 2.0 stored by SetFloat stays a float and yields the default
    // here.
    if (connection.ReadValue(*get, index) != SQLITE_INTEGER) return _default;
    return sqlite3_column_int64(*get, 0);
}

double KeyValueTable::GetFloat(std::string_view _key, double _default) const {
    detail::Use get(connection.tables[index].Get.stmt);
    detail::BindKey(*get, _key);
    if (connection.ReadValue(*get, index) != SQLITE_FLOAT) return _default;
    return sqlite3_column_double(*get, 0);
}

engine::Result<void> KeyValueTable::SetString(std::string_view _key, std::string_view _value) {
    detail::Use put(connection.tables[index].Put.stmt);
    detail::BindKey(*put, _key);
    sqlite3_bind_text(*put, 2, _value.data(), int(_value.size()), SQLITE_TRANSIENT);
    return connection.Write(*put, index, "writing \"" + std::string(_key) + "\"");
}

engine::Result<void> KeyValueTable::SetInt(std::string_view _key, std::int64_t _value) {
    detail::Use put(connection.tables[index].Put.stmt);
    detail::BindKey(*put, _key);
    sqlite3_bind_int64(*put, 2, _value);
    return connection.Write(*put, index, "writing \"" + std::string(_key) + "\"");
}

engine::Result<void> KeyValueTable::SetFloat(std::string_view _key, double _value) {
    // SQLite binds NaN as NULL, which the NOT NULL column would reject with a less helpful
    // constraint error.
    if (std::isnan(_value)) {
        std::string message = "Key/value store " + connection.path + ": \"" + std::string(_key) +
                              "\" not written: NaN cannot be stored";
        engine::Log::Error(message);
        return engine::Result<void>::Failure(std::move(message));
    }
    detail::Use put(connection.tables[index].Put.stmt);
    detail::BindKey(*put, _key);
    sqlite3_bind_double(*put, 2, _value);
    return connection.Write(*put, index, "writing \"" + std::string(_key) + "\"");
}

// The query selects the constant 1, so a hit has a non-null type whatever the entry holds. A
// failed read counts as absent.
bool KeyValueTable::Has(std::string_view _key) const {
    detail::Use has(connection.tables[index].Has.stmt);
    detail::BindKey(*has, _key);
    return connection.ReadValue(*has, index) != SQLITE_NULL;
}

// Deleting a key that does not exist succeeds, since a DELETE matching no rows still completes.
engine::Result<void> KeyValueTable::Delete(std::string_view _key) {
    detail::Use erase(connection.tables[index].Erase.stmt);
    detail::BindKey(*erase, _key);
    return connection.Write(*erase, index, "deleting \"" + std::string(_key) + "\"");
}

// A single statement, so either all of this table's entries go or none do; the other table is
// untouched.
engine::Result<void> KeyValueTable::DeleteAll() {
    detail::Use clear(connection.tables[index].Clear.stmt);
    return connection.Write(*clear, index, "deleting every entry");
}

// Keys come in SQLite's default byte order, so "B" sorts before "a". If a step fails, the keys
// gathered so far are still returned.
std::vector<std::string> KeyValueTable::Keys() const {
    detail::Use keys(connection.tables[index].Keys.stmt);
    std::vector<std::string> result;
    int rc;
    while ((rc = sqlite3_step(*keys)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*keys, 0));
        result.emplace_back(text ? text : "", size_t(sqlite3_column_bytes(*keys, 0)));
    }
    if (rc != SQLITE_DONE)
        engine::Log::Error("Key/value store " + connection.path + ": listing the " + name +
                           " table failed: " + connection.Message());
    return result;
}

// The tables are built from the connection member, as the parameter has been moved from. Members
// initialize in declaration order, so connection must be declared before app and script.
KeyValueStore::KeyValueStore(std::unique_ptr<KeyValueConnection> _connection, std::filesystem::path _path)
    : connection(std::move(_connection)),
      path(std::move(_path)),
      app(*connection, detail::tableSpecs[0].Name, 0),
      script(*connection, detail::tableSpecs[1].Name, 1) {}

// Defined here, where KeyValueConnection is complete, because unique_ptr needs the full type to
// delete it.
KeyValueStore::~KeyValueStore() = default;

engine::Result<std::unique_ptr<KeyValueStore>> KeyValueStore::Open(const std::filesystem::path& _file) {
    using R = engine::Result<std::unique_ptr<KeyValueStore>>;
    auto connection = std::make_unique<KeyValueConnection>();
    // Set before anything can fail, since every error message includes it. On an early return the
    // unique_ptr destroys the connection and closes the handle.
    connection->path = _file.string();
    const auto fail = [&](const std::string& _problem) {
        return R::Failure("key/value store " + connection->path + ": " + _problem);
    };

    if (sqlite3_open_v2(connection->path.c_str(), &connection->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return fail("cannot be opened: " + connection->Message());
    sqlite3_extended_result_codes(connection->db, 1);
    // Another process on the same file waits a little instead of failing at once.
    sqlite3_busy_timeout(connection->db, 2000);
    // SQLite may fall back to read-only access when a file cannot be opened for writing, and still
    // report success.
    if (sqlite3_db_readonly(connection->db, "main") == 1) return fail("cannot be written");

    auto journal = connection->QueryText("PRAGMA journal_mode = WAL");
    if (!journal) {
        const int code = sqlite3_extended_errcode(connection->db);
        if (code == SQLITE_NOTADB) return fail("is not a key/value store (" + journal.Error() + ")");
        return fail("cannot be opened: " + journal.Error());
    }
    if (journal.Value() != "wal")
        engine::Log::Warning("Key/value store " + connection->path + ": journal mode is " + journal.Value() +
                             ", not wal");
    // FULL syncs the WAL at every commit: a write that returned survives a power cut.
    if (auto sync = connection->Exec("PRAGMA synchronous = FULL"); !sync) return fail(sync.Error());

    // The limit of 1 stops at the first problem found; a sound file answers "ok".
    auto check = connection->QueryText("PRAGMA quick_check(1)");
    if (!check) return fail("is damaged: " + check.Error());
    if (check.Value() != "ok") {
        std::string report = check.Value();
        std::replace(report.begin(), report.end(), '\n', ' ');
        return fail("is damaged: " + report);
    }

    auto version = connection->QueryText("PRAGMA user_version");
    if (!version) return fail(version.Error());
    // A new file reports 0 and passes; one stamped 2 is refused before its tables are touched.
    if (std::stoi(version.Value()) > detail::schemaVersion)
        return fail("was written by a newer version (schema " + version.Value() + ")");

    // The value column has no declared type, so SQLite keeps each value's own type.
    std::string schema = "BEGIN IMMEDIATE;";
    for (const auto& table : detail::tableSpecs)
        schema += std::string("CREATE TABLE IF NOT EXISTS ") + table.SqlTable +
                  " (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;";
    // The version commits together with the tables, so neither is saved without the other. BEGIN
    // IMMEDIATE takes the write lock up front, making two processes opening a new file take turns.
    // On an existing file, IF NOT EXISTS keeps the entries.
    schema += "PRAGMA user_version = " + std::to_string(detail::schemaVersion) + "; COMMIT;";
    auto created = connection->Exec(schema.c_str());
    // A failure midway leaves the transaction open, hence the rollback. Its result is ignored
    // because BEGIN itself may have failed, leaving nothing to roll back.
    if (!created) {
        (void)connection->Exec("ROLLBACK");
        return fail("cannot be written: " + created.Error());
    }
    for (int index = 0; index < int(detail::tableSpecs.size()); ++index)
        if (auto prepared = connection->PrepareTable(index); !prepared) return fail(prepared.Error());

    // The connection is moved away here, so fail, which reads its path, must not be called
    // afterwards.
    return R::Success(std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(connection), _file)));
}

} // namespace device
