#pragma once
// engine::Template: an object template parsed from its JSON document (format in
// docs/formats.md), ready to instantiate any number of times. Parsing checks everything a
// document can get wrong (types, fields, component names, reference paths) and reports it
// naming the template and the field; instantiation then cannot fail.
//
// Instantiation builds the whole hierarchy with activation suspended, sets every field and
// resolves references inside it, then awakens it (Awake/OnEnable in hierarchy order).
// Clone does the same from a live object: serialised fields are copied, references into the
// cloned hierarchy are remapped to the clone, references outside it are kept. A clone that
// fails (a component of no registered type) throws and leaves nothing in the scene.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace engine {

class SceneObject;
class Transform;

class Template {
public:
    struct Node;

    static Result<std::shared_ptr<const Template>> Parse(std::string _name, std::string_view _json);

    const std::string& GetName() const { return name; }
    // A new instance under _parent (its local pose is the template root's) or as a root.
    SceneObject* Instantiate(Transform* _parent = nullptr) const;

    ~Template();

private:
    Template() = default;
    std::string name;
    std::unique_ptr<Node> root;
};

// Clones a live object and its hierarchy under _parent (or as a root, keeping the world pose).
SceneObject* Clone(const SceneObject& _original, Transform* _parent = nullptr);

} // namespace engine
