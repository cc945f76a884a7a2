/*
 * Checks a template document strictly against its expected shape and collects the asset references
 * found in component fields. The walk descends from the root object through children and
 * components, extending a text that names the current place as it goes. A problem is thrown from
 * any depth and turned into a failed result at the entry point, so the first one found ends the
 * check. The references, each with its place, are what a package later compares with its keys and
 * files.
 */
#include "TemplateCheck.h"

#include <nlohmann/json.hpp>

#include "Files.h"

namespace pack {

namespace {

using Json = nlohmann::json;

// Carries the finished message from the walk to CheckTemplate, the one place that catches it. It
// does not derive from std::exception.
struct Problem {
    std::string Text;
};

// Since this does not return, callers can use a value right after the check that would have failed
// on it.
[[noreturn]] void Fail(const std::string& _where, const std::string& _what) { throw Problem{_where + ": " + _what}; }

const char* Kind(const Json& _value) {
    switch (_value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    // nlohmann stores parsed non-negative integers as unsigned and negative ones as signed; both
    // read as "an integer" in messages.
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
    }
}

[[noreturn]] void WrongType(const std::string& _where, const char* _expected, const Json& _got) {
    Fail(_where, std::string("expected ") + _expected + ", got " + Kind(_got));
}

class Walker {
public:
    std::vector<AssetReference> References;

    // Checks the name before anything else, because the place text of all that follows includes
    // it. A button under a menu is reported as root 'Menu'.children[0] 'Button'.
    void Object(const Json& _node, const std::string& _where) {
        if (!_node.is_object()) WrongType(_where, "an object", _node);
        auto name = _node.find("name");
        if (name == _node.end()) Fail(_where, "missing 'name'");
        if (!name->is_string()) WrongType(_where + ".name", "a string", *name);
        const std::string text = name->get<std::string>();
        if (text.empty() || text.find('/') != std::string::npos)
            Fail(_where + ".name", "'" + text + "' is not a valid object name");
        const std::string here = _where + " '" + text + "'";
        // nlohmann::json keeps its keys sorted, so "children" is walked before "components" and
        // references of child objects precede the parent's own.
        for (auto it = _node.begin(); it != _node.end(); ++it) {
            const std::string& key = it.key();
            const Json& value = it.value();
            if (key == "name") continue;
            if (key == "tag") {
                if (!value.is_string()) WrongType(here + ".tag", "a string", value);
            } else if (key == "layer") {
                // A float such as 5.0 is refused, as are -1 and 32. Unsigned values too large for
                // int64 turn negative in the conversion and fail the same test.
                if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 31)
                    Fail(here + ".layer", "expected an integer from 0 to 31");
            } else if (key == "active") {
                if (!value.is_boolean()) WrongType(here + ".active", "a boolean", value);
            } else if (key == "transform" || key == "rectTransform") {
                // Whichever of the two keys comes up first triggers this check. An object with
                // neither is accepted.
                if (_node.contains("transform") && _node.contains("rectTransform"))
                    Fail(here, "has both 'transform' and 'rectTransform'");
                if (key == "transform") Transform(value, here + ".transform");
                else RectTransform(value, here + ".rectTransform");
            } else if (key == "components") {
                if (!value.is_array()) WrongType(here + ".components", "a list", value);
                for (size_t i = 0; i < value.size(); ++i)
                    Component(value[i], here + ".components[" + std::to_string(i) + "]");
            } else if (key == "children") {
                if (!value.is_array()) WrongType(here + ".children", "a list", value);
                for (size_t i = 0; i < value.size(); ++i)
                    Object(value[i], here + ".children[" + std::to_string(i) + "]");
            } else {
                // Unknown keys are errors, so a misspelt "compnents" is reported instead of being
                // silently dropped.
                Fail(here, "unknown key '" + key + "'");
            }
        }
    }

private:
    // Each of the three members may be left out, but one that is given must be a complete vector.
    void Transform(const Json& _transform, const std::string& _where) {
        if (!_transform.is_object()) WrongType(_where, "an object", _transform);
        for (auto it = _transform.begin(); it != _transform.end(); ++it) {
            if (it.key() != "position" && it.key() != "rotation" && it.key() != "scale")
                Fail(_where, "unknown key '" + it.key() + "'");
            Vector(it.value(), _where + "." + it.key(), 3);
        }
    }

    // An interface element's rectangle: 2-vectors for the layout, 3-vectors for rotation and scale.
    void RectTransform(const Json& _rect, const std::string& _where) {
        if (!_rect.is_object()) WrongType(_where, "an object", _rect);
        for (auto it = _rect.begin(); it != _rect.end(); ++it) {
            const std::string& key = it.key();
            if (key == "rotation" || key == "scale") Vector(it.value(), _where + "." + key, 3);
            else if (key == "anchorMin" || key == "anchorMax" || key == "pivot" || key == "anchoredPosition" || key == "sizeDelta")
                Vector(it.value(), _where + "." + key, 2);
            else Fail(_where, "unknown key '" + key + "'");
        }
    }

    // Takes vectors as objects with named axes, not lists. {"x": 1, "y": 2} passes with size 2 and
    // fails with size 3 for the missing 'z'.
    void Vector(const Json& _vector, const std::string& _where, int _size) {
        if (!_vector.is_object()) WrongType(_where, _size == 2 ? "a 2-vector" : "a 3-vector", _vector);
        for (const char* axis : {"x", "y", "z"}) {
            if (axis[0] == 'z' && _size == 2) break;
            auto member = _vector.find(axis);
            if (member == _vector.end()) Fail(_where, std::string("missing '") + axis + "'");
            if (!member->is_number()) WrongType(_where + "." + axis, "a number", *member);
        }
    }

    void Component(const Json& _component, const std::string& _where) {
        if (!_component.is_object()) WrongType(_where, "an object", _component);
        auto type = _component.find("type");
        if (type == _component.end() || !type->is_string() || type->get<std::string>().empty())
            Fail(_where, "missing component 'type'");
        const std::string here = _where + " '" + type->get<std::string>() + "'";
        for (auto it = _component.begin(); it != _component.end(); ++it)
            if (it.key() != "type" && it.key() != "fields") Fail(here, "unknown key '" + it.key() + "'");
        auto fields = _component.find("fields");
        // Fields are optional; a component with only a type is complete.
        if (fields == _component.end()) return;
        if (!fields->is_object()) WrongType(here + ".fields", "an object", *fields);
        // Remembers where this component's references begin, so that MeshOfModel leaves those of
        // earlier components alone. The fields have to be walked before it is called, since it
        // only marks references already collected.
        const size_t before = References.size();
        for (auto it = fields->begin(); it != fields->end(); ++it) Value(it.value(), here + " field '" + it.key() + "'");
        if (type->get<std::string>() == "MeshRenderer") MeshOfModel(*fields, here, before);
    }

    // Marks the "Model" reference just collected with the mesh "ModelMesh" names.
    void MeshOfModel(const Json& _fields, const std::string& _where, size_t _firstReference) {
        auto mesh = _fields.find("ModelMesh");
        if (mesh != _fields.end() && !mesh->is_string()) WrongType(_where + " field 'ModelMesh'", "a string", *mesh);
        // The place text must match exactly what Component passed to Value for that field. A
        // reference inside a list would end in "[0]" and is not marked.
        const std::string model = _where + " field 'Model'";
        // An empty ModelMesh means that the renderer names no mesh; references other than a
        // MeshRenderer's Model keep nullopt.
        for (size_t i = _firstReference; i < References.size(); ++i)
            if (References[i].Where == model) References[i].ModelMesh = mesh == _fields.end() ? "" : mesh->get<std::string>();
    }

    // Field values are typed by the registry, so only the self-describing asset form is
    // recognised: an object whose one member is "asset". Lists are searched item by item.
    void Value(const Json& _value, const std::string& _where) {
        if (_value.is_array()) {
            // Nested lists recurse, so a place can read field 'Icons'[1][0].
            for (size_t i = 0; i < _value.size(); ++i) Value(_value[i], _where + "[" + std::to_string(i) + "]");
            return;
        }
        if (!_value.is_object()) return;
        auto asset = _value.find("asset");
        // Plain values and objects without "asset" pass unexamined, and such objects are not
        // searched further in. Once "asset" is present it must be the sole member: {"asset":
        // "poster", "size": 2} fails.
        if (asset == _value.end()) return;
        if (!asset->is_string() || _value.size() != 1 || asset->get<std::string>().empty())
            Fail(_where, "expected {\"asset\": KEY} with a non-empty KEY");
        References.push_back({asset->get<std::string>(), _where, std::nullopt});
    }
};

} // namespace

engine::Result<std::vector<AssetReference>> CheckTemplate(std::string_view _json) {
    using R = engine::Result<std::vector<AssetReference>>;
    auto parsed = ParseJson(_json);
    if (!parsed) return R::Failure(parsed.Error());
    const Json document = std::move(parsed).Value();
    try {
        if (!document.is_object()) WrongType("document", "an object", document);
        auto format = document.find("format");
        if (format == document.end() || *format != "tessel-template") Fail("format", "expected \"tessel-template\"");
        auto version = document.find("version");
        // Requiring an integer refuses 1.0 as well, which nlohmann would otherwise compare equal
        // to 1.
        if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1)
            Fail("version", "expected 1");
        auto root = document.find("root");
        if (root == document.end()) Fail("document", "missing 'root'");
        Walker walker;
        walker.Object(*root, "root");
        return R::Success(std::move(walker.References));
    } catch (const Problem& problem) {
        return R::Failure(problem.Text);
    }
}

} // namespace pack
