/*
 * Turns theme JSON into tables of tokens and styles, then uses them to rewrite templates. Parse
 * fills the token table before it reads any style, because each style's fields are resolved
 * against it and stored already expanded. Expand merges styles into the component tree, then makes
 * one pass for tokens over the whole document. Both share Resolve, which reports trouble by
 * throwing, and both turn that into a failed Result.
 */
#include "Theme.h"

namespace pack {

namespace {

using Json = nlohmann::json;

// Thrown from deep inside the recursion and caught in Parse and Expand, so it does not leave this
// file.
struct Problem {
    std::string Text;
};

// Callers dereference a lookup result right after testing it with this, so it must not return.
[[noreturn]] void Fail(const std::string& _where, const std::string& _what) { throw Problem{_where + ": " + _what}; }

// The token key must stand alone: {"token": "A", "x": 1} is walked as an ordinary object.
bool IsTokenReference(const Json& _value) { return _value.is_object() && _value.size() == 1 && _value.contains("token"); }

} // namespace

engine::Result<Theme> Theme::Parse(std::string_view _text) {
    using R = engine::Result<Theme>;
    // With exceptions off, bad JSON comes back as a discarded value, tested on the next line.
    const Json document = Json::parse(_text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return R::Failure("not a JSON object");
    for (const auto& [key, value] : document.items())
        if (key != "format" && key != "version" && key != "tokens" && key != "styles")
            return R::Failure("unknown key '" + key + "'");
    // A missing key reads as null, which equals neither expected value, so absence is refused too.
    if (document.value("format", Json()) != "tessel-theme") return R::Failure("format must be \"tessel-theme\"");
    if (document.value("version", Json()) != 1) return R::Failure("version must be 1");
    Theme theme;
    if (auto tokens = document.find("tokens"); tokens != document.end()) {
        if (!tokens->is_object()) return R::Failure("tokens must be an object");
        for (const auto& [name, value] : tokens->items()) {
            if (IsTokenReference(value)) return R::Failure("tokens['" + name + "'] must be a value, not another token");
            theme.tokens[name] = value;
        }
    }
    if (auto styles = document.find("styles"); styles != document.end()) {
        if (!styles->is_object()) return R::Failure("styles must be an object");
        for (const auto& [name, style] : styles->items()) {
            const std::string where = "styles['" + name + "']";
            if (!style.is_object() || !style.contains("type") || !style["type"].is_string())
                return R::Failure(where + " must name its component 'type'");
            // A style without fields is valid and adds nothing.
            Json fields = style.value("fields", Json::object());
            if (!fields.is_object()) return R::Failure(where + ".fields must be an object");
            try {
                // Resolving here reports a bad token even if no template uses the style, e.g.
                // "styles['Button.Primary'].fields.Color: unknown token 'X'".
                theme.Resolve(fields, where + ".fields");
            } catch (const Problem& problem) {
                return R::Failure(problem.Text);
            }
            theme.styles[name] = Style{style["type"].get<std::string>(), std::move(fields)};
        }
    }
    return R::Success(std::move(theme));
}

// Rewrites the value in place, extending the path at each level for messages; scalars that are no
// reference stay as they are.
void Theme::Resolve(Json& _value, const std::string& _where) const {
    if (IsTokenReference(_value)) {
        const Json& name = _value["token"];
        if (!name.is_string()) Fail(_where, "a token is named by a string");
        auto found = tokens.find(name.get<std::string>());
        if (found == tokens.end()) Fail(_where, "unknown token '" + name.get<std::string>() + "'");
        // The assignment destroys the object that name refers to, so name must not be used after
        // it. The inserted value is not walked again.
        _value = found->second;
        return;
    }
    if (_value.is_object()) {
        for (auto it = _value.begin(); it != _value.end(); ++it) Resolve(it.value(), _where + "." + it.key());
    } else if (_value.is_array()) {
        for (size_t i = 0; i < _value.size(); ++i) Resolve(_value[i], _where + "[" + std::to_string(i) + "]");
    }
}

engine::Result<std::string> Theme::Expand(std::string_view _template) const {
    using R = engine::Result<std::string>;
    Json document = Json::parse(_template, nullptr, false);
    if (document.is_discarded()) return R::Success(std::string(_template));  // the template check reports it
    // Kept to tell at the end whether expansion changed anything.
    const Json original = document;
    try {
        // Styles first, so a component's own fields may use tokens as well.
        auto applyStyles = [&](auto& self, Json& node, const std::string& where) -> void {
            // Unexpected shapes are passed over here, not refused.
            if (!node.is_object()) return;
            if (auto components = node.find("components"); components != node.end() && components->is_array()) {
                for (size_t i = 0; i < components->size(); ++i) {
                    Json& component = (*components)[i];
                    const std::string here = where + ".components[" + std::to_string(i) + "]";
                    if (!component.is_object() || !component.contains("style")) continue;
                    const Json name = component["style"];
                    if (!name.is_string()) Fail(here + ".style", "a style is named by a string");
                    auto style = styles.find(name.get<std::string>());
                    if (style == styles.end()) Fail(here + ".style", "unknown style '" + name.get<std::string>() + "'");
                    // A component without a type reads as null and so fails this test as well.
                    if (component.value("type", Json()) != style->second.Type)
                        Fail(here + ".style", "the style '" + name.get<std::string>() + "' is for " + style->second.Type +
                                                  " components");
                    // Works on a copy, as other components may use the same style. Own keys
                    // replace whole values: style fields Color and Radius 52 with an own Radius 8
                    // give the style's Color and Radius 8.
                    Json fields = style->second.Fields;
                    if (auto own = component.find("fields"); own != component.end() && own->is_object())
                        for (const auto& [key, value] : own->items()) fields[key] = value;
                    component.erase("style");
                    component["fields"] = std::move(fields);
                }
            }
            if (auto children = node.find("children"); children != node.end() && children->is_array())
                for (size_t i = 0; i < children->size(); ++i)
                    self(self, (*children)[i], where + ".children[" + std::to_string(i) + "]");
        };
        if (document.contains("root")) applyStyles(applyStyles, document["root"], "root");
        // Starts at the document, so tokens outside "root" are replaced too.
        Resolve(document, "template");
    } catch (const Problem& problem) {
        return R::Failure(problem.Text);
    }
    // A template that names nothing of the theme is packed as written.
    if (document == original) return R::Success(std::string(_template));
    // This JSON type sorts object keys, so a changed template comes out in key order with
    // one-space indents.
    return R::Success(document.dump(1));
}

} // namespace pack
