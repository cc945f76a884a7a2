#pragma once
// device::KeyValueStore: the persistent key/value store, one SQLite file with two tables
// that never see each other's keys: App() for the app's own settings, Script() for the
// entries experience scripts store. Values are strings, 64-bit integers or doubles; a
// get of a key stored with another type answers the default, as preference stores do.
// Every Set/Delete is committed (WAL journal, full sync) before it returns, so values
// survive a crash or a restart. Write failures return a failed Result and are logged.
// Threading: not thread-safe; use from the main thread. The tables live as long as the
// store that hands them out.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace device {

namespace detail {
class KeyValueConnection;
}

class KeyValueTable {
public:
    KeyValueTable(const KeyValueTable&) = delete;
    KeyValueTable& operator=(const KeyValueTable&) = delete;

    std::string GetString(std::string_view _key, std::string_view _default = {}) const;
    std::int64_t GetInt(std::string_view _key, std::int64_t _default = 0) const;
    double GetFloat(std::string_view _key, double _default = 0.0) const;

    engine::Result<void> SetString(std::string_view _key, std::string_view _value);
    engine::Result<void> SetInt(std::string_view _key, std::int64_t _value);
    // NaN cannot be stored (SQLite has no NaN) and fails.
    engine::Result<void> SetFloat(std::string_view _key, double _value);

    bool Has(std::string_view _key) const;
    engine::Result<void> Delete(std::string_view _key);
    engine::Result<void> DeleteAll();
    // The keys in byte order.
    std::vector<std::string> Keys() const;

    const std::string& Name() const { return name; }

private:
    friend class KeyValueStore;
    KeyValueTable(detail::KeyValueConnection& _connection, std::string _name, int _index);
    detail::KeyValueConnection& connection;
    std::string name;
    int index;
};

class KeyValueStore {
public:
    // Opens or creates the store file (its folder must exist). A file that is not a store,
    // is damaged, was written by a newer schema, or cannot be written gives a failure.
    static engine::Result<std::unique_ptr<KeyValueStore>> Open(const std::filesystem::path& _file);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    KeyValueTable& App() { return app; }
    KeyValueTable& Script() { return script; }
    const std::filesystem::path& Path() const { return path; }

private:
    KeyValueStore(std::unique_ptr<detail::KeyValueConnection> _connection, std::filesystem::path _path);
    std::unique_ptr<detail::KeyValueConnection> connection;
    std::filesystem::path path;
    KeyValueTable app;
    KeyValueTable script;
};

} // namespace device
