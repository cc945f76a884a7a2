/*
 * Turns a JSON description of an object tree into a checked node tree, builds live scene objects
 * from that tree, and deep-copies objects already in the scene. Parsing resolves component types,
 * fields and object paths up front, so building works with typed values and reports bad input
 * before anything is created. Building and cloning both take two passes inside a
 * Scene::ActivationScope: objects and components first, field values second, because a field may
 * refer to an object made later. The result is activated only after the scope closes. Parse
 * reports malformed templates through its Result, while building and cloning throw.
 */
#include "platform/engine/Template.h"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TypeName.h"
#include "platform/json/detail/Document.h"

namespace engine {

using nlohmann::json;

// One object as parsed. The initial values are the defaults for keys the JSON leaves out. Position
// is used only when Rect is false and the anchor group only when it is true; Rotation and Scale
// serve both.
struct Template::Node {
    struct ComponentSpec {
        const ComponentType* Type;
        // Holds just the fields the JSON names; SetFields leaves the others as the component's
        // creation left them. The pointers refer to the registry's data, so registered types must
        // stay at their addresses while a template is alive.
        std::vector<std::pair<const FieldInfo*, FieldValue>> Fields;
    };
    std::string Name;
    std::string Tag = "Untagged";
    int Layer = 0;
    bool Active = true;
    glm::vec3 Position{0.f};
    // glm's quaternion constructor takes w first, so this is the identity rotation.
    glm::quat Rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 Scale{1.f};
    // "rectTransform" instead of "transform": an interface rectangle.
    bool Rect = false;
    glm::vec2 AnchorMin{0.5f}, AnchorMax{0.5f}, Pivot{0.5f}, SizeDelta{100.f}, AnchoredPosition{0.f};
    std::vector<ComponentSpec> Components;
    std::vector<std::unique_ptr<Node>> Children;
};

// Defined here, where Node is a complete type, so the owned node tree can be deleted.
Template::~Template() = default;

namespace {

// Carries a message out of the recursive parsing to Template::Parse, which catches it and returns
// a failure. It does not derive from std::exception, so helpers that throw it must run inside that
// try block.
struct ParseError {
    std::string Text;
};

const char* JsonTypeName(const json& _j) {
    switch (_j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
    }
}

[[noreturn]] void Fail(const std::string& _where, const std::string& _what) { throw ParseError{_where + ": " + _what}; }

[[noreturn]] void WrongType(const std::string& _where, const char* _expected, const json& _got) {
    Fail(_where, std::string("expected ") + _expected + ", got " + JsonTypeName(_got));
}

// Integers pass too, so 1 and 1.0 are equally good where a float is wanted.
float Number(const json& _j, const std::string& _where) {
    if (!_j.is_number()) WrongType(_where, "a number", _j);
    return _j.get<float>();
}

// Looks up the first _size keys by name, each of them required, and leaves the remaining
// components at 0. With _size 2, {"x": 1, "y": 2} gives (1, 2, 0, 0), which callers narrow to the
// type they need.
glm::vec4 Vector(const json& _j, int _size, const std::string& _where, FieldKind _kind) {
    if (!_j.is_object()) WrongType(_where, FieldKindName(_kind), _j);
    static const char* xyzw[] = {"x", "y", "z", "w"};
    static const char* rgba[] = {"r", "g", "b", "a"};
    // Four-component values may be spelt as colours. The presence of "r" alone picks the key set,
    // so {"r": 1, "g": 0} is reported as missing 'b', not 'x'.
    const char** keys = (_size == 4 && _j.contains("r")) ? rgba : xyzw;
    glm::vec4 v(0.f);
    for (int i = 0; i < _size; ++i) {
        auto it = _j.find(keys[i]);
        if (it == _j.end()) Fail(_where, std::string("missing '") + keys[i] + "'");
        v[i] = Number(*it, _where + "." + keys[i]);
    }
    return v;
}

// _element and _record describe list elements and record fields.
FieldValue ParseValue(FieldKind _kind, FieldKind _element, const RecordLayout* _record, const json& _j,
                      const std::string& _where, std::vector<std::pair<std::string, std::string>>& _paths) {
    // Value or Items is filled according to the kind. Each case checks the JSON type before
    // reading, so that a mismatch becomes a message with its place in the template and not an
    // exception from the JSON library.
    FieldValue value;
    switch (_kind) {
    case FieldKind::Bool:
        if (!_j.is_boolean()) WrongType(_where, FieldKindName(_kind), _j);
        value.Value = _j.get<bool>();
        break;
    case FieldKind::Int:
        // A fraction such as 2.5 is refused here; get<int64_t>() on its own would cut it to 2
        // without complaint.
        if (!_j.is_number_integer()) WrongType(_where, FieldKindName(_kind), _j);
        value.Value = _j.get<int64_t>();
        break;
    case FieldKind::Float:
        if (!_j.is_number()) WrongType(_where, FieldKindName(_kind), _j);
        value.Value = _j.get<double>();
        break;
    case FieldKind::String:
        if (!_j.is_string()) WrongType(_where, FieldKindName(_kind), _j);
        value.Value = _j.get<std::string>();
        break;
    case FieldKind::AssetRef: {
        // {"asset": KEY}: self-describing, so tools can check references without the registry.
        if (_j.is_null()) {
            value.Value = std::string();
            break;
        }
        // For anything but an object, key is the end iterator, and the test for it comes first
        // below, so key is not dereferenced. The size test rejects extra keys beside "asset".
        auto key = _j.is_object() ? _j.find("asset") : _j.end();
        if (key == _j.end() || !key->is_string() || _j.size() != 1)
            Fail(_where, std::string("expected {\"asset\": KEY} or null, got ") + JsonTypeName(_j));
        value.Value = key->get<std::string>();
        break;
    }
    case FieldKind::Vec2: value.Value = Vector(_j, 2, _where, _kind); break;
    case FieldKind::Vec3: value.Value = Vector(_j, 3, _where, _kind); break;
    case FieldKind::Vec4: value.Value = Vector(_j, 4, _where, _kind); break;
    case FieldKind::Quat: {
        const glm::vec4 v = Vector(_j, 4, _where, _kind);
        // The JSON order is x, y, z, w but the constructor wants w first. Normalising lets
        // hand-written values be of any non-zero length: (0, 0, 0, 2) becomes (0, 0, 0, 1).
        value.Value = glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
        break;
    }
    case FieldKind::ObjectRef:
        // Null leaves Value at its default and records no path, so there is nothing to look up
        // later.
        if (_j.is_null()) break;
        if (!_j.is_string()) WrongType(_where, FieldKindName(_kind), _j);
        value.Value = ObjectPath{_j.get<std::string>()};
        // The target may come later in the document, so the path is only noted here, with its
        // place for the error message. Template::Parse checks it once the tree is complete.
        _paths.emplace_back(_j.get<std::string>(), _where);
        break;
    case FieldKind::List:
        if (!_j.is_array()) WrongType(_where, FieldKindName(_kind), _j);
        // Elements are parsed by recursion with the same record layout, so lists of records work.
        // The index goes into the place: an error in the third element is reported at "[2]".
        for (size_t i = 0; i < _j.size(); ++i)
            value.Items.push_back(ParseValue(_element, _element, _record, _j[i], _where + "[" + std::to_string(i) + "]", _paths));
        break;
    case FieldKind::Record: {
        if (!_j.is_object()) WrongType(_where, FieldKindName(_kind), _j);
        // One slot for each field of the layout, in layout order, whatever the order in the JSON.
        // For fields a, b, c and the input {"c": 1}, slots 0 and 1 stay marked as omitted and slot
        // 2 receives the value.
        value.Items.resize(_record->Fields.size());
        for (FieldValue& item : value.Items) item.Omitted = true;
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            const RecordField* field = _record->FindField(it.key());
            if (!field) Fail(_where, "no field '" + it.key() + "' in record '" + _record->Name + "'");
            // The subtraction turns the field pointer into its index, which requires FindField to
            // return a pointer into _record->Fields itself.
            value.Items[static_cast<size_t>(field - _record->Fields.data())] =
                ParseValue(field->Kind, field->ElementKind, field->Record, it.value(), _where + "." + it.key(), _paths);
        }
        break;
    }
    }
    return value;
}

// Serves one document: paths gathers the object references of the whole recursion, so
// Template::Parse can check them together afterwards.
struct Parser {
    std::vector<std::pair<std::string, std::string>> paths;  // path, where it was named

    std::unique_ptr<Template::Node> ParseNode(const json& _j, const std::string& _where) {
        if (!_j.is_object()) WrongType(_where, "an object", _j);
        auto node = std::make_unique<Template::Node>();
        // Read ahead of the loop because the JSON library iterates keys in sorted order, so
        // "active" or "children" would come before "name", and their error messages already need
        // the object's name.
        auto name = _j.find("name");
        if (name == _j.end()) Fail(_where, "missing 'name'");
        if (!name->is_string()) WrongType(_where + ".name", "a string", *name);
        node->Name = name->get<std::string>();
        // Paths are split at '/', so a name containing one could not be reached by FindNode.
        if (node->Name.empty() || node->Name.find('/') != std::string::npos)
            Fail(_where + ".name", "'" + node->Name + "' is not a valid object name");
        // Places nest as the recursion descends. A wrong tag on the third child of a root called
        // Room is reported at "root 'Room'.children[2] 'Door'.tag".
        const std::string here = _where + " '" + node->Name + "'";
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            if (key == "name") continue;
            if (key == "tag") {
                if (!v.is_string()) WrongType(here + ".tag", "a string", v);
                node->Tag = v.get<std::string>();
            } else if (key == "layer") {
                // The range is tested on the 64-bit value: narrowing to int first would turn
                // 4294967296 into 0 and let it through.
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
                    Fail(here + ".layer", "expected an integer from 0 to 31");
                node->Layer = v.get<int>();
            } else if (key == "active") {
                if (!v.is_boolean()) WrongType(here + ".active", "a boolean", v);
                node->Active = v.get<bool>();
            } else if (key == "transform") {
                // Testing in this branch alone is enough, since it runs whenever "transform" is
                // present, whichever key is visited first.
                if (_j.contains("rectTransform")) Fail(here, "both 'transform' and 'rectTransform'");
                ParseTransform(*node, v, here + ".transform");
            } else if (key == "rectTransform") {
                ParseRectTransform(*node, v, here + ".rectTransform");
            } else if (key == "components") {
                if (!v.is_array()) WrongType(here + ".components", "a list", v);
                for (size_t i = 0; i < v.size(); ++i)
                    node->Components.push_back(ParseComponent(v[i], here + ".components[" + std::to_string(i) + "]"));
            } else if (key == "children") {
                if (!v.is_array()) WrongType(here + ".children", "a list", v);
                for (size_t i = 0; i < v.size(); ++i)
                    node->Children.push_back(ParseNode(v[i], here + ".children[" + std::to_string(i) + "]"));
            } else {
                Fail(here, "unknown key '" + key + "'");
            }
        }
        return node;
    }

    // Keys that are absent keep the Node defaults, and unknown ones fail, so a misspelling is not
    // silently ignored. Rotation is written as three Euler angles and stored as a quaternion.
    void ParseTransform(Template::Node& _node, const json& _j, const std::string& _where) {
        if (!_j.is_object()) WrongType(_where, "an object", _j);
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            const std::string where = _where + "." + it.key();
            if (it.key() == "position") _node.Position = Vector(it.value(), 3, where, FieldKind::Vec3);
            else if (it.key() == "rotation") _node.Rotation = Transform::EulerToQuat(Vector(it.value(), 3, where, FieldKind::Vec3));
            else if (it.key() == "scale") _node.Scale = Vector(it.value(), 3, where, FieldKind::Vec3);
            else Fail(_where, "unknown key '" + it.key() + "'");
        }
    }

    void ParseRectTransform(Template::Node& _node, const json& _j, const std::string& _where) {
        if (!_j.is_object()) WrongType(_where, "an object", _j);
        // Set even for an empty object, so "rectTransform": {} makes a rectangle with the default
        // layout: anchors and pivot at 0.5 and a size delta of 100 by 100.
        _node.Rect = true;
        auto vec2 = [&](const json& _v, const std::string& _at) { return glm::vec2(Vector(_v, 2, _at, FieldKind::Vec2)); };
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            const std::string where = _where + "." + it.key();
            if (it.key() == "anchorMin") _node.AnchorMin = vec2(it.value(), where);
            else if (it.key() == "anchorMax") _node.AnchorMax = vec2(it.value(), where);
            else if (it.key() == "pivot") _node.Pivot = vec2(it.value(), where);
            else if (it.key() == "sizeDelta") _node.SizeDelta = vec2(it.value(), where);
            else if (it.key() == "anchoredPosition") _node.AnchoredPosition = vec2(it.value(), where);
            else if (it.key() == "rotation") _node.Rotation = Transform::EulerToQuat(Vector(it.value(), 3, where, FieldKind::Vec3));
            else if (it.key() == "scale") _node.Scale = Vector(it.value(), 3, where, FieldKind::Vec3);
            else Fail(_where, "unknown key '" + it.key() + "'");
        }
    }

    Template::Node::ComponentSpec ParseComponent(const json& _j, const std::string& _where) {
        if (!_j.is_object()) WrongType(_where, "an object", _j);
        auto typeName = _j.find("type");
        if (typeName == _j.end() || !typeName->is_string()) Fail(_where, "missing component 'type'");
        // The lookup happens while parsing, so component types must be registered before a
        // template that names them is parsed.
        const ComponentType* type = ComponentRegistry::Instance().Find(typeName->get<std::string>());
        if (!type) Fail(_where, "unknown component type '" + typeName->get<std::string>() + "'");
        // Types without a Create function are turned away now, before Build would try to add one
        // to a live object.
        if (!type->Create) Fail(_where, "component type '" + type->Name + "' cannot be created from a template");
        Template::Node::ComponentSpec component{type, {}};
        const std::string here = _where + " '" + type->Name + "'";
        // Checked before the early return below, so a misspelt "fields" is reported and not taken
        // for a component without fields.
        for (auto it = _j.begin(); it != _j.end(); ++it)
            if (it.key() != "type" && it.key() != "fields") Fail(here, "unknown key '" + it.key() + "'");
        auto fields = _j.find("fields");
        if (fields == _j.end()) return component;
        if (!fields->is_object()) WrongType(here + ".fields", "an object", *fields);
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            const std::string where = here + " field '" + it.key() + "'";
            const FieldInfo* field = type->FindField(it.key());
            if (!field) Fail(where, "no such serialised field");
            component.Fields.emplace_back(field, ParseValue(field->Kind, field->ElementKind, field->Record, it.value(), where, paths));
        }
        return component;
    }
};

// Follows names down from the root, whose own name is not part of the path. For "Arm/Hand" the
// first pass takes "Arm" and moves start to 4, and the second takes "Hand" and stops. An empty
// segment, as in "Arm/", matches no child because empty names are refused, so the result is null.
const Template::Node* FindNode(const Template::Node& _root, const std::string& _path) {
    if (_path == ".") return &_root;
    const Template::Node* current = &_root;
    size_t start = 0;
    while (start <= _path.size()) {
        const size_t slash = _path.find('/', start);
        const std::string name = _path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Template::Node* next = nullptr;
        for (const auto& child : current->Children)
            if (child->Name == name) { next = child.get(); break; }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return current;
}

SceneObject* Build(Scene& _scene, const Template::Node& _node, Transform* _parent, const std::string& _path,
                   std::unordered_map<std::string, SceneObject*>& _byPath) {
    SceneObject* object =
        _scene.CreateObject(_node.Name, _parent, _node.Rect ? TransformKind::Rect : TransformKind::Transform);
    object->SetTag(_node.Tag);
    object->SetLayer(_node.Layer);
    Transform* t = object->GetTransform();
    // The cast holds because the same flag chose TransformKind::Rect when the object was created.
    if (_node.Rect)
        static_cast<RectTransform*>(t)->SetLayout(_node.AnchorMin, _node.AnchorMax, _node.Pivot, _node.SizeDelta,
                                                  _node.AnchoredPosition);
    else
        t->SetLocalPosition(_node.Position);
    t->SetLocalRotation(_node.Rotation);
    t->SetLocalScale(_node.Scale);
    // The root is stored as "." and its children under their bare names, then "Arm/Hand" and so
    // on. SetFields and FindNode use the same spelling, so the three must change together.
    _byPath[_path] = object;
    // The order matters: SetFields pairs specs with live components by index.
    for (const auto& component : _node.Components) object->AddComponent(*component.Type);
    for (const auto& child : _node.Children)
        Build(_scene, *child, t, _path == "." ? child->Name : _path + "/" + child->Name, _byPath);
    if (!_node.Active) object->SetActive(false);
    return object;
}

void SetFields(const Template::Node& _node, SceneObject& _object, const PathResolver& _resolve,
               const std::string& _path, std::unordered_map<std::string, SceneObject*>& _byPath) {
    // Components were added in template order right after the transform.
    const auto& components = _object.Components();
    for (size_t i = 0; i < _node.Components.size(); ++i) {
        // Slot 0 is the transform, so spec 0 belongs to components[1]. If adding one component
        // ever appended a second, the later indices would shift and fields would be set on the
        // wrong component.
        Component& component = *components[i + 1];
        for (const auto& [field, value] : _node.Components[i].Fields) field->Set(component, value, _resolve);
    }
    for (const auto& child : _node.Children) {
        const std::string path = _path == "." ? child->Name : _path + "/" + child->Name;
        SetFields(*child, *_byPath.at(path), _resolve, path, _byPath);
    }
}

} // namespace

// Goes from text to JSON document, then header, node tree and finally object references, stopping
// at the first problem. No scene object is touched.
Result<std::shared_ptr<const Template>> Template::Parse(std::string _name, std::string_view _json) {
    // Built before _name is moved into the template, because the failure returns further down
    // still need it.
    const std::string prefix = "template '" + _name + "': ";
    // In this scope json means the library's class, which is why the project's own json namespace
    // is written with a leading ::.
    json document;
    // The node parser, Build and SetFields recurse per object: the nesting limit bounds them.
    if (const auto error = ::json::detail::ParseDocument(_json, document)) {
        using Kind = ::json::detail::DocumentError::Kind;
        if (error->What == Kind::TooDeep)
            return Result<std::shared_ptr<const Template>>::Failure(prefix + ::json::detail::TooDeepText());
        if (error->What == Kind::NumberOutOfRange)
            return Result<std::shared_ptr<const Template>>::Failure(prefix + error->Where() + ": number " +
                                                                    error->Text + " is out of range");
        return Result<std::shared_ptr<const Template>>::Failure(prefix + "not JSON");
    }
    try {
        if (!document.is_object()) WrongType("document", "an object", document);
        auto format = document.find("format");
        if (format == document.end() || *format != "tessel-template")
            Fail("format", "expected \"tessel-template\"");
        auto version = document.find("version");
        if (version == document.end() || !version->is_number_integer() || version->get<int>() != 1)
            Fail("version", "expected 1");
        auto root = document.find("root");
        if (root == document.end()) Fail("document", "missing 'root'");
        Parser parser;
        // Filled through a non-const pointer but returned as pointer to const, so holders share a
        // finished template that they cannot alter.
        auto parsed = std::shared_ptr<Template>(new Template());
        parsed->name = std::move(_name);
        parsed->root = parser.ParseNode(*root, "root");
        // Only now does the whole tree exist, so references to parents, siblings and later objects
        // can all be checked.
        for (const auto& [path, where] : parser.paths)
            if (!FindNode(*parsed->root, path)) Fail(where, "no object at path '" + path + "' in the template");
        return Result<std::shared_ptr<const Template>>::Success(std::move(parsed));
    } catch (const ParseError& e) {
        // Only ParseError becomes a failure result; other exceptions, such as running out of
        // memory, pass on to the caller.
        return Result<std::shared_ptr<const Template>>::Failure(prefix + e.Text);
    }
}

// Reads the node tree without changing it, so one template can be instantiated many times. A null
// _parent is passed on to CreateObject for the root.
SceneObject* Template::Instantiate(Transform* _parent) const {
    RequireMainThread("engine::Template::Instantiate");
    Scene& scene = Engine::Current().GetScene();
    std::unordered_map<std::string, SceneObject*> byPath;
    SceneObject* instance;
    {
        // The inner block ends this scope before Activate is called. While it lasts, components
        // can be added without being activated with their fields still unset.
        Scene::ActivationScope suspended(scene);
        instance = Build(scene, *root, _parent, ".", byPath);
        // Captures byPath by reference, so it must not outlive this block. Build has filled the
        // map by the time SetFields calls it.
        const PathResolver resolve = [&byPath](const std::string& _path) -> SceneObject* {
            auto it = byPath.find(_path);
            return it == byPath.end() ? nullptr : it->second;
        };
        SetFields(*root, *instance, resolve, ".", byPath);
    }
    scene.Activate(*instance);
    return instance;
}

namespace {

// _root receives the first object made, so a failure part-way can take the copy back.
SceneObject* CloneNode(Scene& _scene, const SceneObject& _original, Transform* _parent,
                       std::unordered_map<const Object*, Object*>& _map,
                       std::vector<std::pair<const Component*, Component*>>& _pairs, SceneObject*& _root) {
    const Transform* from = _original.GetTransform();
    // Null for a plain transform, so the pointer also serves below as the flag for which kind to
    // create and copy.
    const auto* fromRect = dynamic_cast<const RectTransform*>(from);
    SceneObject* copy =
        _scene.CreateObject(_original.GetName(), _parent, fromRect ? TransformKind::Rect : TransformKind::Transform);
    // Recorded straight after creation, ahead of the steps that may throw. Recursive calls find it
    // already set, so it stays at the top of the copy.
    if (!_root) _root = copy;
    copy->SetTag(_original.GetTag());
    copy->SetLayer(_original.GetLayer());
    Transform* to = copy->GetTransform();
    if (fromRect) {
        // The anchored position, so a clone under another parent follows its anchors there.
        auto* toRect = static_cast<RectTransform*>(to);
        toRect->SetLayout(fromRect->GetAnchorMin(), fromRect->GetAnchorMax(), fromRect->GetPivot(),
                          fromRect->GetSizeDelta(), fromRect->GetAnchoredPosition());
        // SetLayout takes a two-component anchored position, so the third component is carried
        // over separately.
        toRect->SetAnchoredPosition3D(fromRect->GetAnchoredPosition3D());
    } else {
        to->SetLocalPosition(from->GetLocalPosition());
    }
    to->SetLocalRotation(from->GetLocalRotation());
    to->SetLocalScale(from->GetLocalScale());
    // The transform is mapped as well as the object, since a reference field may point at either;
    // components are added to the map below.
    _map[&_original] = copy;
    _map[from] = to;
    for (const auto& c : _original.Components()) {
        // CreateObject already gave the copy its transform.
        if (c.get() == from) continue;
        // typeid on the dereferenced pointer yields the component's actual class, not the
        // Component base.
        const ComponentType* type = ComponentRegistry::Instance().Find(typeid(*c));
        if (!type || !type->Create)
            throw PreconditionError("Clone '" + _original.GetName() + "': component " + TypeNameOf(*c) +
                                    " is not a registered component type");
        Component* added = copy->AddComponent(*type);
        // The enabled state is copied here, before Clone activates the copy, so a disabled
        // behaviour is already disabled at that point.
        if (c->IsBehaviour()) static_cast<Behaviour*>(added)->SetEnabled(static_cast<const Behaviour&>(*c).IsEnabled());
        _map[c.get()] = added;
        // Fields wait until the whole tree is mapped; copying them now would miss references to
        // objects not yet cloned.
        _pairs.emplace_back(c.get(), added);
    }
    for (Transform* child : from->Children()) CloneNode(_scene, *child->GetSceneObject(), to, _map, _pairs, _root);
    if (!_original.IsActiveSelf()) copy->SetActive(false);
    return copy;
}

} // namespace

// Copies the object with its components and children. References to something inside the original
// tree are redirected to its counterpart in the copy, and others keep their target. If creating or
// copying throws, the partial copy is destroyed and the exception passed on.
SceneObject* Clone(const SceneObject& _original, Transform* _parent) {
    RequireMainThread("engine::Clone");
    Scene& scene = Engine::Current().GetScene();
    std::unordered_map<const Object*, Object*> map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    // Declared outside the try block so the handler can reach it. It is still null if the very
    // first CreateObject throws, and then there is nothing to destroy.
    SceneObject* root = nullptr;
    SceneObject* copy;
    try {
        Scene::ActivationScope suspended(scene);
        copy = CloneNode(scene, _original, _parent, map, pairs, root);
        // CloneNode copied local values, which without a parent would drop what the original's
        // ancestors contribute. For a local position of (1, 0, 0) under an unrotated, unscaled
        // parent at (10, 0, 0), this moves the copy from (1, 0, 0) to (11, 0, 0). With a _parent
        // given, the local values stand.
        if (!_parent) {
            copy->GetTransform()->SetPosition(_original.GetTransform()->GetPosition());
            copy->GetTransform()->SetRotation(_original.GetTransform()->GetRotation());
            copy->GetTransform()->SetLocalScale(_original.GetTransform()->GetLossyScale());
        }
        // Anything not in the map comes back unchanged, which covers null as well as objects
        // outside the cloned tree.
        const CloneRemap remap = [&map](Object* _o) -> Object* {
            auto it = map.find(_o);
            return it == map.end() ? _o : it->second;
        };
        for (auto& [from, to] : pairs) {
            // Cannot be null here: CloneNode threw for any unregistered type before adding the
            // pair.
            const ComponentType* type = ComponentRegistry::Instance().Find(typeid(*from));
            for (const FieldInfo& field : type->Fields) field.Copy(*from, *to, remap);
        }
    } catch (...) {
        // Nothing of the copy was awoken yet, so taking it back calls no callback.
        if (root) scene.DestroyImmediate(root);
        throw;
    }
    // Comes after the scope has closed and the fields are copied, so components become active with
    // their final values and references.
    scene.Activate(*copy);
    return copy;
}

} // namespace engine
