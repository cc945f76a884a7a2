/*
 * Carries either a value or an error text; whether the optional is filled decides which, so
 * callers test Ok() before they read the value.
 */
#pragma once
// engine::Result<T>: what loaders and decoders return — a value, or an error text that
// names what failed. No exceptions cross a loader's boundary.
#include <optional>
#include <string>
#include <utility>

namespace engine {

template <class T>
class Result {
public:
    static Result Success(T _value) { return Result(std::move(_value)); }
    static Result Failure(std::string _error) {
        // Uses the private default constructor, so T needs no default constructor of its own and
        // the optional stays empty.
        Result r;
        r.error = std::move(_error);
        return r;
    }

    bool Ok() const { return value.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Requires Ok(): dereferencing an empty optional is undefined behaviour, here and in the arrow
    // operators.
    const T& Value() const& { return *value; }
    T& Value() & { return *value; }
    T&& Value() && { return std::move(*value); }
    const T* operator->() const { return &*value; }
    T* operator->() { return &*value; }
    const std::string& Error() const { return error; }

private:
    Result() = default;
    explicit Result(T _value) : value(std::move(_value)) {}
    std::optional<T> value;
    std::string error;
};

// An optional cannot hold void, so this form keeps a plain flag instead.
template <>
class Result<void> {
public:
    static Result Success() { return Result(true, {}); }
    static Result Failure(std::string _error) { return Result(false, std::move(_error)); }
    bool Ok() const { return ok; }
    explicit operator bool() const { return ok; }
    const std::string& Error() const { return error; }

private:
    Result(bool _ok, std::string _error) : ok(_ok), error(std::move(_error)) {}
    bool ok;
    std::string error;
};

} // namespace engine
