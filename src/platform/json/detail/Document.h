#pragma once
// Parsing an outside document into an nlohmann tree, for the readers of such documents (the codec,
// templates, catalogs, world files, device profiles, the server's seed). Two things the plain
// parser does not do:
// - nesting is limited: copying, comparing, printing and walking a tree recurse once per level,
//   so a document nested thousands deep would exhaust the stack long after parsing;
// - a number too large for a double ("1e400") is reported with the path of its field instead of
//   as an out_of_range exception that readers catching parse_error let escape.
// For .cpp files only: it includes nlohmann/json.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace json::detail {

// The deepest nesting of arrays and objects an outside document may have (docs/formats.md).
inline constexpr std::size_t MaxNesting = 512;

struct DocumentError {
    enum class Kind { NotJson, TooDeep, NumberOutOfRange };
    Kind What;
    // NotJson: the parser's message ("parse error at line 1, column 7: ..."); NumberOutOfRange:
    // the number as written; TooDeep: empty.
    std::string Text;
    // The path of the offending value ("planes[1].size[0]"; empty for the document itself).
    std::string Field;

    // "field 'planes[1].size[0]'" (or with _quote '"'), "document" when Field is empty.
    std::string Where(char _quote = '\'') const {
        return Field.empty() ? std::string("document") : "field " + (_quote + Field + _quote);
    }
};

// "nested deeper than 512 levels"
inline std::string TooDeepText() {
    return "nested deeper than " + std::to_string(MaxNesting) + " levels";
}

// Builds the tree (as nlohmann's own parser would) while keeping the path of the open values.
// An object's members are gathered first (key and value movable) and the object is made at
// its end with its exact size: growing an ordered object in place reallocates a vector of
// pairs with a const key, which copies every member already there, deeply.
template <class Json>
class DocumentBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;

    explicit DocumentBuilder(Json& _root) : root(_root) {}

    bool null() { return Put(Json(nullptr)) != nullptr; }
    bool boolean(bool _value) { return Put(Json(_value)) != nullptr; }
    bool number_integer(number_integer_t _value) { return Put(Json(_value)) != nullptr; }
    bool number_unsigned(number_unsigned_t _value) { return Put(Json(_value)) != nullptr; }
    bool number_float(number_float_t _value, const string_t&) { return Put(Json(_value)) != nullptr; }
    bool string(string_t& _value) { return Put(Json(std::move(_value))) != nullptr; }
    bool binary(binary_t& _value) { return Put(Json::binary(std::move(_value))) != nullptr; }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool key(string_t& _key) {
        open.back().Key = std::move(_key);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_array() { return Close(); }

    bool parse_error(std::size_t, const std::string& _token, const nlohmann::detail::exception& _error) {
        if (_error.id == 406) {
            error = DocumentError{DocumentError::Kind::NumberOutOfRange, _token, PendingPath()};
            return false;
        }
        // nlohmann prefixes "[json.exception.parse_error.101] "; the rest already says where.
        std::string_view text = _error.what();
        if (!text.empty() && text.front() == '[') {
            const auto end = text.find("] ");
            if (end != std::string_view::npos) text.remove_prefix(end + 2);
        }
        error = DocumentError{DocumentError::Kind::NotJson, std::string(text), {}};
        return false;
    }

    std::optional<DocumentError> error;

private:
    using Members = std::vector<std::pair<string_t, Json>>;
    struct Frame {
        Json* Container;
        string_t Key;  // objects: the member being read
    };

    // The members gathered for the open object at _depth; kept between objects for reuse.
    Members& MembersAt(std::size_t _depth) {
        if (scratch.size() <= _depth) scratch.resize(_depth + 1);
        return scratch[_depth];
    }

    Json* Put(Json&& _value) {
        if (open.empty()) {
            root = std::move(_value);
            return &root;
        }
        Frame& top = open.back();
        if (top.Container->is_array()) {
            top.Container->push_back(std::move(_value));
            return &top.Container->back();
        }
        // Repeated keys are settled at Close: a search here would make a large object quadratic.
        Members& members = MembersAt(open.size() - 1);
        members.emplace_back(std::move(top.Key), std::move(_value));
        return &members.back().second;
    }

    bool Open(Json&& _container) {
        if (open.size() >= MaxNesting) {
            error = DocumentError{DocumentError::Kind::TooDeep, {}, {}};
            return false;
        }
        // Only the innermost open container grows, so pointers to the open ones stay valid.
        open.push_back(Frame{Put(std::move(_container)), {}});
        return true;
    }

    bool Close() {
        Frame& top = open.back();
        if (top.Container->is_object()) {
            Members& members = MembersAt(open.size() - 1);
            object_t& object = top.Container->template get_ref<object_t&>();
            if constexpr (requires { object.reserve(members.size()); }) object.reserve(members.size());
            for (auto& member : members) {
                // A repeated key: the last one wins, in the first one's place.
                if (auto first = object.find(member.first); first != object.end())
                    first->second = std::move(member.second);
                else
                    object.emplace(std::move(member.first), std::move(member.second));
            }
            members.clear();
        }
        open.pop_back();
        return true;
    }

    // The path of the value the parser is about to store.
    std::string PendingPath() const {
        std::string path;
        for (std::size_t i = 0; i < open.size(); ++i) {
            const Frame& frame = open[i];
            const bool innermost = i + 1 == open.size();
            if (frame.Container->is_array()) {
                // Open children are the last element; the pending value comes after it.
                const std::size_t size = frame.Container->size();
                path += '[' + std::to_string(innermost ? size : size - 1) + ']';
            } else {
                if (!path.empty()) path += '.';
                // An open child's key went to the gathered members with it, last.
                path += innermost ? frame.Key : scratch[i].back().first;
            }
        }
        return path;
    }

    Json& root;
    std::vector<Frame> open;
    std::vector<Members> scratch;
};

// Parses _text into _out; on failure _out is unspecified and the error says what and where.
template <class Json>
std::optional<DocumentError> ParseDocument(std::string_view _text, Json& _out) {
    DocumentBuilder<Json> builder(_out);
    Json::sax_parse(_text.begin(), _text.end(), &builder);
    return std::move(builder.error);
}

} // namespace json::detail
