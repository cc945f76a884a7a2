#pragma once
// The pages' shared visual language (assets/theme.json): named values ("tokens": colours, type
// sizes, spacing, radii) and named component styles, expanded into templates at pack time so
// the app reads plain templates.
//   {"format": "tessel-theme", "version": 1,
//    "tokens": {"Color.Accent": {"r": 0.18, "g": 0.42, "b": 0.87, "a": 1}, "Radius.Button": 52},
//    "styles": {"Button.Primary": {"type": "RoundedImage", "fields": {"Color": {"token": "Color.Accent"}}}}}
// In a template, {"token": NAME} stands for the token's value anywhere, and a component's
// "style": NAME puts the style's fields under the component's own (its own win).
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/Result.h"

namespace pack {

constexpr const char* ThemeFile = "theme.json";

class Theme {
public:
    static engine::Result<Theme> Parse(std::string_view _text);

    // The template with every token and style expanded; refusals name the place in it.
    engine::Result<std::string> Expand(std::string_view _template) const;

private:
    struct Style {
        std::string Type;
        nlohmann::json Fields;
    };
    std::map<std::string, nlohmann::json> tokens;
    std::map<std::string, Style> styles;

    void Resolve(nlohmann::json& _value, const std::string& _where) const;
};

} // namespace pack
