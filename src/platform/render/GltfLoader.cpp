/*
 * Turns glTF bytes into a GltfModel, and a GltfModel into scene objects. Load hands the bytes to
 * tinygltf, whose callbacks decode images and fetch external files, then converts textures, meshes
 * with their materials, nodes, skins and animations in that order, because later steps use or
 * check indices into earlier ones. Failures in the conversion are thrown as LoadError, which Load
 * turns into a failed Result. The index checks in Load let AddNode and TriangleCount index their
 * vectors without checks. Instantiation has two passes: AddNode builds the objects, then
 * InstantiateInto binds the bones.
 */
#include "platform/render/GltfLoader.h"

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

#include <cstring>

#include <glm/gtx/matrix_decompose.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/render/ImageCodec.h"
#include "platform/anim/Animator.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/detail/GltfAccessors.h"
#include "platform/render/detail/GltfAnimation.h"

namespace render {
namespace {

using detail::AccessorAt;
using detail::AsVectors;
using detail::LoadError;
using detail::ReadFloats;
using detail::ReadIndices;

// ---- the parser's callbacks ----

struct LoadContext {
    // Points at Load's own parameter, so the context is valid only during that call. The function
    // behind it may be empty, which is why the callbacks test *ReadFile before calling it.
    const GltfLoader::FileReader* ReadFile;
};

// Replaces the parser's built-in image decoder. The fields set here describe four 8-bit channels,
// matching the RGBA32 request, and Load relies on this when it compares the byte count with width
// * height * 4.
bool DecodeImage(tinygltf::Image* _image, const int _index, std::string* _error, std::string*, int, int,
                 const unsigned char* _bytes, int _size, void*) {
    auto decoded = ImageCodec::DecodePixels({_bytes, size_t(_size)}, TextureFormat::RGBA32);
    if (!decoded) {
        // Messages are appended with a newline because the parser collects several in one string;
        // Load strips the trailing ones.
        if (_error) *_error += "image " + std::to_string(_index) + ": " + decoded.Error() + "\n";
        return false;
    }
    _image->width = decoded->Width;
    _image->height = decoded->Height;
    _image->component = 4;
    _image->bits = 8;
    _image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    _image->image = std::move(decoded->Data);  // rows bottom-up already
    return true;
}

bool FileExists(const std::string& _path, void* _user) {
    auto* context = static_cast<LoadContext*>(_user);
    // The reader offers no separate existence test, so a probe reads the file and discards the
    // bytes. An empty reader means that no file exists.
    return *context->ReadFile && bool((*context->ReadFile)(_path));
}

// Paths stay untouched: they are URIs for the reader, not file system paths with variables to
// expand.
std::string ExpandFilePath(const std::string& _path, void*) { return _path; }

bool ReadWholeFile(std::vector<unsigned char>* _out, std::string* _error, const std::string& _path, void* _user) {
    auto* context = static_cast<LoadContext*>(_user);
    if (!*context->ReadFile) {
        if (_error) *_error += "no file reader for the external file '" + _path + "'\n";
        return false;
    }
    auto bytes = (*context->ReadFile)(_path);
    if (!bytes) {
        if (_error) *_error += "the external file '" + _path + "': " + bytes.Error() + "\n";
        return false;
    }
    *_out = std::move(bytes).Value();
    return true;
}

// Fills the write slot of the callback table with a plain refusal, since the reader has no
// counterpart for writing.
bool WriteWholeFile(std::string* _error, const std::string&, const std::vector<unsigned char>&, void*) {
    if (_error) *_error += "writing is not supported\n";
    return false;
}

// ---- primitives ----

std::vector<uint32_t> Sequence(size_t _count) {
    // Stands in for the index list of a primitive that has none: a count of 3 gives 0, 1, 2, so
    // the strip, fan and loop conversions in BuildMesh need only one code path.
    std::vector<uint32_t> out(_count);
    for (size_t i = 0; i < _count; ++i) out[i] = uint32_t(i);
    return out;
}

// Builds one Mesh from one primitive. Vertices and indices must be set before normals can be
// recalculated, and Validate comes last so that it sees the finished mesh. A missing POSITION or a
// failed validation throws and so ends the whole load.
std::shared_ptr<Mesh> BuildMesh(const tinygltf::Model& _m, const tinygltf::Primitive& _p, const std::string& _name) {
    auto position = _p.attributes.find("POSITION");
    if (position == _p.attributes.end()) throw LoadError{"a primitive of mesh '" + _name + "' has no POSITION"};
    auto mesh = std::make_shared<Mesh>(_name);
    std::vector<glm::vec3> vertices = AsVectors<glm::vec3, 3>(ReadFloats(_m, position->second, 3));
    // The mirror across X: (2, 1, 0) becomes (-2, 1, 0). Normals and morph offsets below need the
    // same flip, or they would no longer fit the surface.
    for (glm::vec3& v : vertices) v.x = -v.x;
    // Taken before the move empties the vector; morph targets and generated indices need it later.
    const size_t count = vertices.size();
    mesh->SetVertices(std::move(vertices));
    if (auto it = _p.attributes.find("NORMAL"); it != _p.attributes.end()) {
        std::vector<glm::vec3> normals = AsVectors<glm::vec3, 3>(ReadFloats(_m, it->second, 3));
        for (glm::vec3& n : normals) n.x = -n.x;
        mesh->SetNormals(std::move(normals));
    }
    auto readUv = [&](const char* _attribute) {
        std::vector<glm::vec2> uv;
        if (auto it = _p.attributes.find(_attribute); it != _p.attributes.end()) {
            uv = AsVectors<glm::vec2, 2>(ReadFloats(_m, it->second, 2));
            // Moves the v origin from the top to the bottom of the image: 0.25 becomes 0.75. This
            // pairs with the bottom-up rows from DecodeImage, so change both or neither.
            for (glm::vec2& t : uv) t.y = 1.f - t.y;
        }
        return uv;
    };
    mesh->SetUv(readUv("TEXCOORD_0"));
    mesh->SetUv2(readUv("TEXCOORD_1"));
    if (auto it = _p.attributes.find("COLOR_0"); it != _p.attributes.end())
        mesh->SetColors(AsVectors<glm::vec4, 4>(ReadFloats(_m, it->second, 4, 1.f)));
    auto joints = _p.attributes.find("JOINTS_0"), weights = _p.attributes.find("WEIGHTS_0");
    // Joint indices and weights only make sense together, so a primitive with just one of the two
    // gets no skin weights.
    if (joints != _p.attributes.end() && weights != _p.attributes.end())
        mesh->SetSkinWeights(AsVectors<glm::vec4, 4>(ReadFloats(_m, joints->second, 4, 0.f)),
                             AsVectors<glm::vec4, 4>(ReadFloats(_m, weights->second, 4, 0.f)));
    std::vector<MorphTarget> targets;
    for (const auto& target : _p.targets) {
        // An entry is made even for a target without positions, so that target i still lines up
        // with weight i of the node. Missing positions become zero offsets, one per vertex, while
        // missing normals stay an empty list.
        MorphTarget& made = targets.emplace_back();
        if (auto it = target.find("POSITION"); it != target.end())
            made.Positions = AsVectors<glm::vec3, 3>(ReadFloats(_m, it->second, 3));
        else made.Positions.assign(count, glm::vec3(0.f));
        if (auto it = target.find("NORMAL"); it != target.end())
            made.Normals = AsVectors<glm::vec3, 3>(ReadFloats(_m, it->second, 3));
        for (glm::vec3& v : made.Positions) v.x = -v.x;
        for (glm::vec3& n : made.Normals) n.x = -n.x;
    }
    mesh->SetMorphTargets(std::move(targets));

    std::vector<uint32_t> indices = _p.indices >= 0 ? ReadIndices(_m, _p.indices) : Sequence(count);
    MeshTopology topology = MeshTopology::Triangles;
    switch (_p.mode) {
    case TINYGLTF_MODE_POINTS: topology = MeshTopology::Points; break;
    case TINYGLTF_MODE_LINE: topology = MeshTopology::Lines; break;
    case TINYGLTF_MODE_LINE_STRIP: topology = MeshTopology::LineStrip; break;
    case TINYGLTF_MODE_LINE_LOOP:
        topology = MeshTopology::LineStrip;
        // Closes the loop by repeating its first index: 0, 1, 2 becomes the strip 0, 1, 2, 0. The
        // check keeps front() off an empty list.
        if (!indices.empty()) indices.push_back(indices.front());
        break;
    case TINYGLTF_MODE_TRIANGLE_STRIP: {
        std::vector<uint32_t> list;
        // Each index from the third on adds a triangle with the two before it. Odd steps swap
        // those two to keep the winding uniform: the strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1,
        // 3). Fewer than three indices give an empty list.
        for (size_t i = 2; i < indices.size(); ++i) {
            if (i % 2 == 0) list.insert(list.end(), {indices[i - 2], indices[i - 1], indices[i]});
            else list.insert(list.end(), {indices[i - 1], indices[i - 2], indices[i]});
        }
        indices = std::move(list);
        break;
    }
    case TINYGLTF_MODE_TRIANGLE_FAN: {
        std::vector<uint32_t> list;
        // Every triangle shares the first index: the fan 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3).
        for (size_t i = 2; i < indices.size(); ++i) list.insert(list.end(), {indices[0], indices[i - 1], indices[i]});
        indices = std::move(list);
        break;
    }
    // Any other mode is taken as a plain triangle list, with the indices unchanged.
    default: break;
    }
    mesh->SetIndices(std::move(indices), topology);
    // Strips and fans are lists by now, so they get normals too. Points and lines without normals
    // stay without.
    if (mesh->GetNormals().empty() && topology == MeshTopology::Triangles) mesh->RecalculateNormals();
    if (std::string broken = mesh->Validate(); !broken.empty()) throw LoadError{"mesh '" + _name + "': " + broken};
    return mesh;
}

Texture* TextureAt(int _index, const std::vector<Texture*>& _textures) {
    // Null means "no texture", for an index of -1, one out of range, or a slot whose image Load
    // could not use.
    return _index >= 0 && size_t(_index) < _textures.size() ? _textures[size_t(_index)] : nullptr;
}

std::shared_ptr<Material> BuildMaterial(const tinygltf::Model& _m, int _index, const std::vector<Texture*>& _textures) {
    auto material = std::make_shared<Material>(glm::vec4(1.f), ShadingMode::Standard);
    // A primitive without a valid material gets this plain white Standard one instead of failing
    // the load.
    if (_index < 0 || size_t(_index) >= _m.materials.size()) return material;
    const tinygltf::Material& source = _m.materials[size_t(_index)];
    material->SetName(source.name.empty() ? "Material " + std::to_string(_index) : source.name);
    const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
    const auto& factor = pbr.baseColorFactor;
    // The parser holds numbers as doubles in vectors of any length, so the length is checked
    // first; otherwise the white from the constructor stays.
    if (factor.size() == 4) material->Color = glm::vec4(float(factor[0]), float(factor[1]), float(factor[2]), float(factor[3]));
    material->MainTexture = TextureAt(pbr.baseColorTexture.index, _textures);
    material->Metallic = float(pbr.metallicFactor);
    material->Roughness = float(pbr.roughnessFactor);
    material->MetallicRoughnessTexture = TextureAt(pbr.metallicRoughnessTexture.index, _textures);
    material->NormalTexture = TextureAt(source.normalTexture.index, _textures);
    material->NormalScale = float(source.normalTexture.scale);
    material->OcclusionTexture = TextureAt(source.occlusionTexture.index, _textures);
    material->OcclusionStrength = float(source.occlusionTexture.strength);
    if (source.emissiveFactor.size() == 3)
        material->Emissive = {float(source.emissiveFactor[0]), float(source.emissiveFactor[1]), float(source.emissiveFactor[2])};
    material->EmissiveTexture = TextureAt(source.emissiveTexture.index, _textures);
    // Any other alphaMode, such as OPAQUE, leaves blending and clipping at the Material's
    // defaults.
    if (source.alphaMode == "BLEND") material->Blend = BlendMode::Transparent;
    if (source.alphaMode == "MASK") {
        material->AlphaClip = true;
        material->AlphaCutoff = float(source.alphaCutoff);
    }
    if (source.doubleSided) material->Cull = CullMode::Off;
    if (source.extensions.count("KHR_materials_unlit")) material->Shading = ShadingMode::Unlit;
    return material;
}

// Copies a node's links and converts its local pose, given either as a matrix or as separate
// parts. The indices are copied unchecked; Load checks them afterwards.
GltfNode BuildNode(const tinygltf::Node& _n, size_t _index) {
    GltfNode node;
    node.Name = _n.name.empty() ? "Node " + std::to_string(_index) : _n.name;
    node.MeshIndex = _n.mesh;
    node.SkinIndex = _n.skin;
    for (double w : _n.weights) node.Weights.push_back(float(w));
    node.Children = _n.children;
    if (_n.matrix.size() == 16) {
        glm::mat4 m;
        // The 16 numbers are column by column, as in glm: element 12 lands in m[3][0], the x of
        // the translation.
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = float(_n.matrix[size_t(i)]);
        glm::vec3 skew;
        glm::vec4 perspective;
        glm::quat rotation;
        // GltfNode has no place for skew or perspective, so both results are dropped.
        glm::decompose(m, node.Scale, rotation, node.Position, skew, perspective);
        node.Rotation = rotation;
    } else {
        // A part the node leaves out keeps GltfNode's default, which is the identity.
        if (_n.translation.size() == 3)
            node.Position = {float(_n.translation[0]), float(_n.translation[1]), float(_n.translation[2])};
        // glm's constructor takes w first, while the source has it last, hence index 3 before 0, 1
        // and 2.
        if (_n.rotation.size() == 4)  // x, y, z, w
            node.Rotation = glm::quat(float(_n.rotation[3]), float(_n.rotation[0]), float(_n.rotation[1]),
                                      float(_n.rotation[2]));
        if (_n.scale.size() == 3) node.Scale = {float(_n.scale[0]), float(_n.scale[1]), float(_n.scale[2])};
    }
    // Mirroring across X: x of positions flips; a rotation keeps its angle about the mirrored
    // axis with reversed sense, i.e. (w, x, -y, -z).
    node.Position.x = -node.Position.x;
    // A quarter turn about Y, (0.707, 0, 0.707, 0) as w, x, y, z, becomes (0.707, 0, -0.707, 0),
    // the opposite turn. Scale needs no change, since scaling along the axes is unaffected by a
    // mirror across one of them.
    node.Rotation = glm::quat(node.Rotation.w, node.Rotation.x, -node.Rotation.y, -node.Rotation.z);
    return node;
}

} // namespace

engine::Result<std::unique_ptr<GltfModel>> GltfLoader::Load(std::span<const uint8_t> _bytes, std::string_view _name,
                                                            FileReader _readFile) {
    using R = engine::Result<std::unique_ptr<GltfModel>>;
    const std::string name(_name);
    tinygltf::TinyGLTF parser;
    LoadContext context{&_readFile};
    parser.SetImageLoader(&DecodeImage, nullptr);
    parser.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &context});
    tinygltf::Model source;
    std::string error, warning;
    // A binary file starts with these four bytes. Anything else, including input shorter than four
    // bytes, is tried as JSON.
    const bool binary = _bytes.size() >= 4 && std::memcmp(_bytes.data(), "glTF", 4) == 0;
    const bool parsed =
        binary ? parser.LoadBinaryFromMemory(&source, &error, &warning, _bytes.data(), unsigned(_bytes.size()), "")
               : parser.LoadASCIIFromString(&source, &error, &warning, reinterpret_cast<const char*>(_bytes.data()),
                                            unsigned(_bytes.size()), "");
    if (!parsed) {
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return R::Failure("glTF model '" + name + "': " + (error.empty() ? "not a glTF document" : error));
    }
    try {
        auto model = std::make_unique<GltfModel>();
        model->Name = name;
        // One entry per glTF texture, null where the image is unusable, so that texture indices in
        // the materials stay correct. model->Textures holds only the ones made and must not be
        // indexed that way.
        std::vector<Texture*> textures;
        for (const tinygltf::Texture& t : source.textures) {
            Texture* made = nullptr;
            if (t.source >= 0 && size_t(t.source) < source.images.size()) {
                const tinygltf::Image& image = source.images[size_t(t.source)];
                if (image.width > 0 && image.height > 0 &&
                    image.image.size() == size_t(image.width) * size_t(image.height) * 4) {
                    auto texture = Texture::Create(image.width, image.height, TextureFormat::RGBA32, true);
                    texture->SetName(image.name.empty() ? name + " texture " + std::to_string(t.source) : image.name);
                    texture->LoadRawData(image.image);
                    texture->Apply();
                    made = texture.get();
                    model->Textures.push_back(std::move(texture));
                }
            }
            textures.push_back(made);
        }
        std::vector<std::shared_ptr<Material>> materials(source.materials.size() + 1);  // the last: no material
        auto materialFor = [&](int _index) {
            // With 3 materials, index 1 uses slot 1, while -1 or 7 uses slot 3, the shared
            // default. Slots are filled on first use, so a material that no primitive names is
            // never built.
            const size_t slot = _index >= 0 && size_t(_index) < source.materials.size() ? size_t(_index) : source.materials.size();
            if (!materials[slot]) materials[slot] = BuildMaterial(source, _index, textures);
            return materials[slot];
        };
        for (const tinygltf::Mesh& m : source.meshes) {
            std::vector<GltfPrimitive>& primitives = model->Meshes.emplace_back();
            model->MeshNames.push_back(m.name);
            for (const tinygltf::Primitive& p : m.primitives)
                primitives.push_back({BuildMesh(source, p, m.name.empty() ? name : m.name), materialFor(p.material)});
        }
        for (size_t i = 0; i < source.nodes.size(); ++i) {
            GltfNode node = BuildNode(source.nodes[i], i);
            // This check must come before the weights below are read through MeshIndex. A value of
            // -1 passes and means no mesh.
            if (node.MeshIndex >= int(model->Meshes.size())) throw LoadError{"node '" + node.Name + "' names a missing mesh"};
            for (int child : node.Children)
                if (child < 0 || size_t(child) >= source.nodes.size())
                    throw LoadError{"node '" + node.Name + "' names a missing child"};
            // The node's own weights win; the mesh's are only the fallback.
            if (node.Weights.empty() && node.MeshIndex >= 0)
                for (double w : source.meshes[size_t(node.MeshIndex)].weights) node.Weights.push_back(float(w));
            model->Nodes.push_back(std::move(node));
        }
        model->Skins = detail::ReadSkins(source);
        // Skin indices can only be checked here, once ReadSkins has filled the list.
        for (const GltfNode& node : model->Nodes)
            if (node.SkinIndex >= int(model->Skins.size())) throw LoadError{"node '" + node.Name + "' names a missing skin"};
        for (const GltfSkin& skin : model->Skins)
            if (skin.Joints.size() > SkinnedMeshRenderer::MaxJoints)
                throw LoadError{"skin '" + skin.Name + "' has " + std::to_string(skin.Joints.size()) + " joints (at most " +
                                std::to_string(SkinnedMeshRenderer::MaxJoints) + ")"};
        model->Animations = detail::ReadAnimations(source, model->Nodes);
        // Without a default scene the first one is used. Without any usable scene, each node that
        // is nobody's child becomes a root: if node 0 has child 1 and node 2 stands alone, the
        // roots are 0 and 2.
        const int scene = source.defaultScene >= 0 ? source.defaultScene : 0;
        if (size_t(scene) < source.scenes.size()) model->Roots = source.scenes[size_t(scene)].nodes;
        else {
            std::vector<bool> isChild(model->Nodes.size(), false);
            for (const GltfNode& n : model->Nodes)
                for (int c : n.Children) isChild[size_t(c)] = true;
            for (size_t i = 0; i < isChild.size(); ++i)
                if (!isChild[i]) model->Roots.push_back(int(i));
        }
        for (int root : model->Roots)
            if (root < 0 || size_t(root) >= model->Nodes.size()) throw LoadError{"the scene names a missing node"};
        return R::Success(std::move(model));
    } catch (const LoadError& _error) {
        return R::Failure("glTF model '" + name + "': " + _error.Text);
    }
}

namespace {

// State shared by one run of AddNode's recursion, read back by InstantiateInto when it binds the
// bones.
struct Instancing {
    const GltfModel& Model;
    // Sized to the node count up front; an entry stays null until AddNode reaches that node.
    std::vector<engine::Transform*> Made;  // per node
    // The int is the node's SkinIndex, that is, an index into Model.Skins.
    std::vector<std::pair<int, SkinnedMeshRenderer*>> Skinned;  // node, renderer
};

// Creates the object for one node, then its renderers, then its children, depth first. Roots start
// at depth 0.
void AddNode(Instancing& _in, int _index, engine::Transform* _parent, int _depth) {
    if (_depth > 64) return;  // a cyclic hierarchy stops here
    const GltfModel& model = _in.Model;
    const GltfNode& node = model.Nodes[size_t(_index)];
    engine::SceneObject* object = engine::SceneObject::Create(node.Name, _parent);
    engine::Transform* t = object->GetTransform();
    _in.Made[size_t(_index)] = t;
    t->SetLocalPosition(node.Position);
    t->SetLocalRotation(node.Rotation);
    t->SetLocalScale(node.Scale);
    if (node.MeshIndex >= 0) {
        const auto& primitives = model.Meshes[size_t(node.MeshIndex)];
        for (size_t i = 0; i < primitives.size(); ++i) {
            // The first primitive sits on the node's own object. Further ones get child objects,
            // such as "Arm 1" for the second primitive of "Arm", so that each object carries one
            // renderer.
            engine::SceneObject* holder =
                i == 0 ? object : engine::SceneObject::Create(node.Name + " " + std::to_string(i), t);
            // Morph targets need the skinned renderer even without a skin, because it is the one
            // that takes BlendShapeWeights.
            const bool deforms = node.SkinIndex >= 0 || !primitives[i].Mesh->GetMorphTargets().empty();
            MeshRenderer* renderer = nullptr;
            if (deforms) {
                auto* skinned = holder->AddComponent<SkinnedMeshRenderer>();
                skinned->BlendShapeWeights = node.Weights;
                // Bones wait until the hierarchy is complete, as a joint may be a node that has
                // not been created yet.
                if (node.SkinIndex >= 0) _in.Skinned.emplace_back(node.SkinIndex, skinned);
                renderer = skinned;
            } else {
                renderer = holder->AddComponent<MeshRenderer>();
            }
            renderer->SetMesh(primitives[i].Mesh);
            renderer->SetMaterial(primitives[i].Material);
        }
    }
    for (int child : node.Children) AddNode(_in, child, t, _depth + 1);
}

} // namespace

engine::SceneObject* GltfModel::Instantiate(engine::Transform* _parent) const {
    engine::SceneObject* root = engine::SceneObject::Create(Name.empty() ? "glTF model" : Name, _parent);
    InstantiateInto(*root->GetTransform());
    return root;
}

void GltfModel::InstantiateInto(engine::Transform& _holder) const {
    engine::SceneObject* root = _holder.GetSceneObject();
    Instancing in{*this, std::vector<engine::Transform*>(Nodes.size(), nullptr), {}};
    for (int index : Roots) AddNode(in, index, &_holder, 0);
    for (auto& [skinIndex, renderer] : in.Skinned) {
        const GltfSkin& skin = Skins[size_t(skinIndex)];
        // Bones keep the order of skin.Joints, because vertex joint numbers and
        // InverseBindMatrices both refer to positions in that list.
        for (int joint : skin.Joints) renderer->Bones.emplace_back(in.Made[size_t(joint)]);
        renderer->InverseBindMatrices = skin.InverseBindMatrices;
    }
    if (Animations.empty()) return;
    auto* animator = root->GetComponent<anim::Animator>();
    // An Animator already on the holder is reused rather than joined by a second one.
    if (!animator) animator = root->AddComponent<anim::Animator>();
    animator->SetClips(Animations);
}

// Counts per node, so a mesh used by two nodes counts twice. Points and lines are left out, and a
// mesh without indices counts its vertices in threes.
size_t GltfModel::TriangleCount() const {
    size_t triangles = 0;
    for (const GltfNode& node : Nodes)
        if (node.MeshIndex >= 0)
            for (const GltfPrimitive& p : Meshes[size_t(node.MeshIndex)])
                if (p.Mesh->GetTopology() == MeshTopology::Triangles)
                    triangles += (p.Mesh->GetIndices().empty() ? p.Mesh->GetVertices().size() : p.Mesh->GetIndices().size()) / 3;
    return triangles;
}

size_t GltfModel::JointCount() const {
    size_t joints = 0;
    for (const GltfSkin& skin : Skins) joints = std::max(joints, skin.Joints.size());
    return joints;
}

int GltfModel::FindMesh(const std::vector<std::string>& _meshNames, std::string_view _nameOrIndex) {
    // Names are compared before digits are read, so a mesh called "2" wins over the mesh at index
    // 2.
    if (_nameOrIndex.empty()) return _meshNames.empty() ? -1 : 0;
    for (size_t i = 0; i < _meshNames.size(); ++i)
        if (_meshNames[i] == _nameOrIndex) return int(i);
    size_t index = 0;
    for (char c : _nameOrIndex) {
        // Stopping once index exceeds the name count keeps long digit strings from overflowing:
        // with 3 names, "999" stops at the second digit, as 9 > 3.
        if (c < '0' || c > '9' || index > _meshNames.size()) return -1;
        index = index * 10 + size_t(c - '0');
    }
    return index < _meshNames.size() ? int(index) : -1;
}

namespace {

// Appends _from to _into, filling an optional attribute that only one side has.
template <class T>
void AppendAttribute(std::vector<T>& _into, const std::vector<T>& _from, size_t _before, size_t _count, const T& _fill) {
    // When no primitive so far has the attribute, the list stays empty. Otherwise it is first
    // padded to _before: 4 vertices without normals followed by 3 with them give 4 fill values,
    // then the 3 real ones, 7 in total.
    if (_into.empty() && _from.empty()) return;
    _into.resize(_before, _fill);
    if (_from.empty()) _into.resize(_before + _count, _fill);
    else _into.insert(_into.end(), _from.begin(), _from.end());
}

} // namespace

std::pair<std::shared_ptr<Mesh>, std::vector<std::shared_ptr<Material>>> GltfModel::SingleMesh(int _index) const {
    std::pair<std::shared_ptr<Mesh>, std::vector<std::shared_ptr<Material>>> made;
    // An index out of range or a mesh without primitives gives a null mesh and no materials, which
    // callers must expect.
    if (_index < 0 || size_t(_index) >= Meshes.size() || Meshes[size_t(_index)].empty()) return made;
    const std::vector<GltfPrimitive>& primitives = Meshes[size_t(_index)];
    // This is the model's own Mesh, shared and not copied, so changing it also changes the model's
    // instances.
    if (primitives.size() == 1) return {primitives[0].Mesh, {primitives[0].Material}};
    const MeshTopology topology = primitives[0].Mesh->GetTopology();
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv, uv2;
    std::vector<glm::vec4> colors;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes;
    for (const GltfPrimitive& p : primitives) {
        const Mesh& m = *p.Mesh;
        // Skipping here also skips the material, which keeps the materials and sub-meshes in step.
        if (m.GetTopology() != topology) continue;
        const size_t before = vertices.size(), count = m.GetVertices().size();
        vertices.insert(vertices.end(), m.GetVertices().begin(), m.GetVertices().end());
        AppendAttribute(normals, m.GetNormals(), before, count, glm::vec3(0.f));
        AppendAttribute(uv, m.GetUv(), before, count, glm::vec2(0.f));
        AppendAttribute(uv2, m.GetUv2(), before, count, glm::vec2(0.f));
        AppendAttribute(colors, m.GetColors(), before, count, glm::vec4(1.f));
        const uint32_t start = uint32_t(indices.size());
        if (m.GetIndices().empty())
            for (size_t i = 0; i < count; ++i) indices.push_back(uint32_t(before + i));
        else
            for (uint32_t i : m.GetIndices()) indices.push_back(uint32_t(before) + i);
        subMeshes.push_back({start, uint32_t(indices.size()) - start});
        made.second.push_back(p.Material);
    }
    auto mesh = std::make_shared<Mesh>(primitives[0].Mesh->GetName());
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUv(std::move(uv));
    mesh->SetUv2(std::move(uv2));
    mesh->SetColors(std::move(colors));
    mesh->SetIndices(std::move(indices), topology);
    mesh->SetSubMeshes(std::move(subMeshes));
    made.first = std::move(mesh);
    return made;
}

} // namespace render
