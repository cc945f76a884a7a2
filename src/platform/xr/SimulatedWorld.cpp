/*
 * Turns the JSON text of a world file into a SimulatedWorld value, checking it while reading. Load
 * fetches the bytes and hands them to Parse, which runs a strict JSON parse and then ReadWorld;
 * that walks the sections and calls a reader for each kind of entry. The readers carry the path of
 * the value they are at, such as planes[2].polygon, so a message can point to it. The first bad
 * value is thrown as a FieldError, which Parse turns into a failed Result, so no half-read world
 * gets out. Texture files are decoded along the way, relative to the world file's directory.
 */
#include "platform/xr/SimulatedWorld.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/engine/Transform.h"
#include "platform/json/detail/FieldError.h"
#include "platform/render/ImageCodec.h"

namespace xr {
namespace {

using nlohmann::json;

using ::json::detail::Describe;
using ::json::detail::Fail;
using ::json::detail::FieldError;
using ::json::detail::Member;

// The index counts from zero, as in the JSON array: Item("planes", 2) gives planes[2].
std::string Item(const std::string& _path, size_t _index) { return _path + "[" + std::to_string(_index) + "]"; }

// One JSON object of the document; absent keys leave targets untouched.
class ObjectReader {
public:
    // Keeps a reference to the JSON object, so the document must outlive the reader. An empty path
    // stands for the document root, which has no field name to report and so gets its own message.
    ObjectReader(const json& _object, std::string _path) : object(_object), path(std::move(_path)) {
        if (!object.is_object()) {
            if (path.empty()) throw FieldError{"the world must be a JSON object, got " + Describe(object)};
            Fail(path, "an object", object);
        }
    }
    std::string Field(std::string_view _key) const { return Member(path, _key); }
    // Null means the key is absent. A key written with the JSON value null still gives a pointer,
    // so the typed readers below refuse it instead of treating it as left out.
    const json* Find(std::string_view _key) const {
        auto it = object.find(_key);
        return it == object.end() ? nullptr : &*it;
    }
    const json& Require(std::string_view _key) const {
        const json* v = Find(_key);
        if (!v) Fail(Field(_key), "is missing");
        return *v;
    }
    // False means only that the key is absent, which leaves it to the caller whether the field is
    // required: ReadPlane fails on a missing "id" but goes on without "texture". An empty string
    // is an error, not an absence.
    bool String(std::string_view _key, std::string& _out) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_string() || v->get<std::string>().empty()) Fail(Field(_key), "a non-empty string", *v);
        _out = v->get<std::string>();
        return true;
    }
    // Integers pass as well as fractions, so 1 and 1.0 read alike.
    bool Number(std::string_view _key, float& _out) const {
        const json* v = Find(_key);
        if (!v) return false;
        if (!v->is_number()) Fail(Field(_key), "a number", *v);
        _out = v->get<float>();
        return true;
    }
    bool Positive(std::string_view _key, float& _out) const {
        if (!Number(_key, _out)) return false;
        // A number too large for float, such as 1e39, turns into infinity in the conversion and
        // would pass the first test, hence isfinite.
        if (!(_out > 0.f) || !std::isfinite(_out)) Fail(Field(_key), "a positive number", *Find(_key));
        return true;
    }
    bool Integer(std::string_view _key, int& _out, int _min, int _max) const {
        const json* v = Find(_key);
        if (!v) return false;
        const std::string expected = "an integer from " + std::to_string(_min) + " to " + std::to_string(_max);
        if (!v->is_number_integer()) Fail(Field(_key), expected, *v);
        // The range is checked in 64 bits before narrowing to int, so 4294967297 is refused
        // instead of wrapping to 1. A value written as 640.0 has already failed above, since JSON
        // stores it as floating point.
        const auto value = v->get<int64_t>();
        if (value < _min || value > _max) Fail(Field(_key), expected, *v);
        _out = int(value);
        return true;
    }
    // Without this a misspelt optional key would be skipped in silence and its default used. A new
    // field must also be added to the list its reader passes here, or files that use it are
    // refused.
    void RejectUnknown(std::initializer_list<std::string_view> _known) const {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (std::string_view k : _known) known = known || it.key() == k;
            if (!known) Fail(Field(it.key()), "is not a known field");
        }
    }

private:
    const json& object;
    std::string path;
};

// The length must match exactly: ReadVector<3> refuses both [1, 2] and [1, 2, 3, 4]. A wrong
// element is reported with the whole array, not with its index.
template <int N>
glm::vec<N, float> ReadVector(const json& _value, const std::string& _field) {
    const std::string expected = "an array of " + std::to_string(N) + " numbers";
    if (!_value.is_array() || _value.size() != size_t(N)) Fail(_field, expected, _value);
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) {
        if (!_value[size_t(i)].is_number()) Fail(_field, expected, _value);
        v[i] = _value[size_t(i)].get<float>();
    }
    return v;
}

glm::vec4 ReadColor(const json& _value, const std::string& _field) {
    const std::string expected = "a colour: an array of 3 or 4 numbers from 0 to 1";
    if (!_value.is_array() || (_value.size() != 3 && _value.size() != 4)) Fail(_field, expected, _value);
    // Starting from ones gives a colour of three numbers full alpha: [0.2, 0.4, 0.6] becomes (0.2,
    // 0.4, 0.6, 1).
    glm::vec4 c(1.f);
    for (size_t i = 0; i < _value.size(); ++i) {
        if (!_value[i].is_number()) Fail(_field, expected, _value);
        c[int(i)] = _value[i].get<float>();
        if (!(c[int(i)] >= 0.f && c[int(i)] <= 1.f)) Fail(_field, expected, _value);
    }
    return c;
}

// "position" [x, y, z] and "rotation" [x, y, z] Euler degrees or [x, y, z, w] quaternion.
Pose ReadPose(const ObjectReader& _in) {
    // A missing key keeps the value Pose starts with, so position and rotation are both optional
    // wherever a pose is read.
    Pose pose;
    if (const json* p = _in.Find("position")) pose.Position = ReadVector<3>(*p, _in.Field("position"));
    if (const json* r = _in.Find("rotation")) {
        // The number of elements picks the form: four are a quaternion, anything else must be
        // three Euler angles.
        if (r->is_array() && r->size() == 4) {
            const glm::vec4 q = ReadVector<4>(*r, _in.Field("rotation"));
            // A quaternion of almost no length has no direction to keep, and normalizing it would
            // give a meaningless rotation.
            if (glm::length(q) < 1e-6f) Fail(_in.Field("rotation"), "a non-zero quaternion", *r);
            // glm::quat takes w first, while the file puts it last. Normalizing lets rounded
            // values such as [0, 0.7, 0, 0.7], of length 0.99, still give a pure rotation.
            pose.Rotation = glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
        } else {
            // Checked here and not left to ReadVector<3>, so that the message names both accepted
            // forms.
            if (!r->is_array() || r->size() != 3)
                Fail(_in.Field("rotation"), "Euler degrees [x, y, z] or a quaternion [x, y, z, w]", *r);
            pose.Rotation = engine::Transform::EulerToQuat(ReadVector<3>(*r, _in.Field("rotation")));
        }
    }
    return pose;
}

struct AlignmentName {
    std::string_view Name;
    PlaneAlignment Value;
};
// Used in both directions: ReadPlane looks up a value by its name, NameOf a name by its value.
constexpr AlignmentName alignmentNames[] = {
    {"horizontalUp", PlaneAlignment::HorizontalUp},
    {"horizontalDown", PlaneAlignment::HorizontalDown},
    {"vertical", PlaneAlignment::Vertical},
};

// What the plane's normal says; 0.7 ~ within 45 degrees of vertical.
PlaneAlignment AlignmentOf(const Pose& _pose) {
    // Rotating local +Y gives the normal, and its y is the cosine of the tilt from straight up. A
    // tilt of 40 degrees gives 0.77 and counts as HorizontalUp; one of 50 degrees gives 0.64 and
    // counts as Vertical.
    const float up = (_pose.Rotation * glm::vec3(0.f, 1.f, 0.f)).y;
    if (up > 0.7f) return PlaneAlignment::HorizontalUp;
    if (up < -0.7f) return PlaneAlignment::HorizontalDown;
    return PlaneAlignment::Vertical;
}

std::string_view NameOf(PlaneAlignment _alignment) {
    for (const auto& entry : alignmentNames)
        if (entry.Value == _alignment) return entry.Name;
    return "?";
}

std::vector<glm::vec2> ReadPolygon(const json& _value, const std::string& _field) {
    if (!_value.is_array() || _value.size() < 3) Fail(_field, "an array of at least 3 [x, z] points", _value);
    std::vector<glm::vec2> polygon;
    for (size_t i = 0; i < _value.size(); ++i) polygon.push_back(ReadVector<2>(_value[i], Item(_field, i)));
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the loop: in a square, i = 3 takes points 3, 0 and 1, so the corners
        // at the seam are checked too. The corner being judged is b, and its index is the one
        // reported.
        const glm::vec2 a = polygon[i], b = polygon[(i + 1) % n], c = polygon[(i + 2) % n];
        const glm::vec2 ab = b - a, bc = c - b;
        // The cross product of two successive edges is positive for a turn from x toward z. Points
        // (0,0), (1,0), (1,1) have edges (1,0) and (0,1), which give 1; in reverse order they give
        // -1. Repeated points and three points on one line give 0 and are refused as well.
        if (ab.x * bc.y - ab.y * bc.x <= 1e-9f)
            Fail(_field, "must be convex and counter-clockwise seen from the plane's front (+Y); the turn at point " +
                             std::to_string((i + 1) % n) + " is not");
    }
    return polygon;
}

// An empty result does not by itself mean failure, since an empty file gives one too. Callers must
// test _error, which is left untouched on success. Binary mode keeps image bytes from being
// translated as text on platforms that do so.
std::vector<uint8_t> ReadFile(const std::filesystem::path& _path, std::string& _error) {
    std::ifstream file(_path, std::ios::binary);
    if (!file) {
        _error = std::strerror(errno);
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) _error = "read error";
    const std::string s = text.str();
    return {s.begin(), s.end()};
}

// A PNG or JPEG named by "texture", relative to the world file, decoded to RGBA32.
std::shared_ptr<render::Texture> ReadTexture(const ObjectReader& _in, const std::string& _relative,
                                             const std::string& _name, const std::filesystem::path& _baseDir) {
    // If _relative is an absolute path, the / operator drops the base and uses that path as it
    // stands.
    const std::filesystem::path file = _baseDir / _relative;
    std::string error;
    const std::vector<uint8_t> bytes = ReadFile(file, error);
    if (!error.empty()) Fail(_in.Field("texture"), "names " + file.string() + ", which cannot be read: " + error);
    auto texture = render::ImageCodec::LoadImage(bytes);
    if (!texture) Fail(_in.Field("texture"), "names " + file.string() + ", which is not a usable image: " + texture.Error());
    if (texture.Value()->Width() == 0 || texture.Value()->Height() == 0) Fail(_in.Field("texture"), "names an empty image");
    texture.Value()->SetName(_name);
    // Held by shared_ptr, so copying a plane, picture or occluder copies the handle and not the
    // pixels.
    return std::shared_ptr<render::Texture>(std::move(texture).Value());
}

WorldPlane ReadPlane(const json& _value, const std::string& _path, const std::filesystem::path& _baseDir) {
    ObjectReader in(_value, _path);
    in.RejectUnknown({"id", "alignment", "position", "rotation", "polygon", "size", "color", "texture"});
    WorldPlane plane;
    if (!in.String("id", plane.Id)) Fail(in.Field("id"), "is missing");
    plane.Pose = ReadPose(in);
    // The rotation decides the alignment. A written "alignment" is compared with it and never
    // overrides it, so the file cannot claim "vertical" for a plane whose normal points up; when
    // the key is left out, the derived value stands.
    const PlaneAlignment derived = AlignmentOf(plane.Pose);
    plane.Alignment = derived;
    if (const json* a = in.Find("alignment")) {
        bool found = false;
        for (const auto& entry : alignmentNames)
            if (a->is_string() && a->get<std::string>() == entry.Name) {
                plane.Alignment = entry.Value;
                found = true;
            }
        if (!found) Fail(in.Field("alignment"), "\"horizontalUp\", \"horizontalDown\" or \"vertical\"", *a);
        if (plane.Alignment != derived)
            Fail(in.Field("alignment"), "is \"" + std::string(NameOf(plane.Alignment)) +
                                            "\" but the rotation makes the plane (normal = local +Y) \"" +
                                            std::string(NameOf(derived)) + "\"");
    }
    // Exactly one of the two must be present: both would give two outlines, and neither would
    // leave the plane without one.
    const json* polygon = in.Find("polygon");
    const json* size = in.Find("size");
    if (polygon && size) Fail(in.Field("size"), "cannot be given together with \"polygon\"");
    if (polygon) plane.Polygon = ReadPolygon(*polygon, in.Field("polygon"));
    else if (size) {
        const glm::vec2 s = ReadVector<2>(*size, in.Field("size"));
        if (!(s.x > 0.f && s.y > 0.f)) Fail(in.Field("size"), "two positive numbers [width, depth]", *size);
        const glm::vec2 h = s * 0.5f;
        // A rectangle centred on the pose, with its corners in the order ReadPolygon demands: size
        // [2, 1] gives (-1, -0.5), (1, -0.5), (1, 0.5), (-1, 0.5).
        plane.Polygon = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
    } else Fail(in.Field("polygon"), "is missing (give \"polygon\" or \"size\")");
    if (const json* c = in.Find("color")) plane.Color = ReadColor(*c, in.Field("color"));
    // Read last, so the other fields have been checked before a file is opened and decoded.
    if (in.String("texture", plane.TexturePath)) plane.Texture = ReadTexture(in, plane.TexturePath, plane.Id, _baseDir);
    return plane;
}

WorldPicture ReadPicture(const json& _value, const std::string& _path, const std::filesystem::path& _baseDir) {
    ObjectReader in(_value, _path);
    in.RejectUnknown({"name", "texture", "width", "position", "rotation"});
    WorldPicture picture;
    if (!in.String("name", picture.Name)) Fail(in.Field("name"), "is missing");
    if (!in.String("texture", picture.TexturePath)) Fail(in.Field("texture"), "is missing");
    // A width of zero or less has already failed inside Positive with its own message, so false
    // here can only mean that the key is absent. Width is required because Height() scales it by
    // the image's aspect.
    if (!in.Positive("width", picture.Width)) Fail(in.Field("width"), "is missing");
    picture.Pose = ReadPose(in);
    picture.Texture = ReadTexture(in, picture.TexturePath, picture.Name, _baseDir);
    return picture;
}

WorldOccluder ReadOccluder(const json& _value, const std::string& _path, const std::filesystem::path& _baseDir) {
    ObjectReader in(_value, _path);
    in.RejectUnknown({"name", "size", "position", "rotation", "color", "texture"});
    WorldOccluder occluder;
    if (!in.String("name", occluder.Name)) Fail(in.Field("name"), "is missing");
    const json* size = in.Find("size");
    if (!size) Fail(in.Field("size"), "is missing");
    occluder.Size = ReadVector<3>(*size, in.Field("size"));
    // Each extent is tested separately, since a single zero would make the box flat.
    if (!(occluder.Size.x > 0.f && occluder.Size.y > 0.f && occluder.Size.z > 0.f))
        Fail(in.Field("size"), "three positive numbers [width, height, depth]", *size);
    occluder.Pose = ReadPose(in);
    if (const json* c = in.Find("color")) occluder.Color = ReadColor(*c, in.Field("color"));
    if (in.String("texture", occluder.TexturePath))
        occluder.Texture = ReadTexture(in, occluder.TexturePath, occluder.Name, _baseDir);
    return occluder;
}

MotionKeyframe ReadKeyframe(const json& _value, const std::string& _path, double _previous) {
    ObjectReader in(_value, _path);
    in.RejectUnknown({"time", "position", "rotation"});
    MotionKeyframe key;
    float time = 0.f;
    if (!in.Number("time", time)) Fail(in.Field("time"), "is missing");
    // Equal times are allowed: 2.0 may follow 2.0, but 1.9 may not. The previous time went through
    // float as well, so the same number written twice compares equal.
    if (!(time >= 0.f) || time < _previous)
        Fail(in.Field("time"), "a number of seconds, at least 0 and not before the previous keyframe's",
             *in.Find("time"));
    key.Time = time;
    key.Pose = ReadPose(in);
    return key;
}

SimulatedWorld ReadWorld(const json& _document, const std::filesystem::path& _baseDir) {
    ObjectReader in(_document, "");
    in.RejectUnknown({"name", "planes", "pictures", "occluders", "featurePoints", "ambientColor", "backgroundColor", "light",
                      "sensor", "startPose", "motion"});
    // Starts with the defaults from the struct, and each key that is present overwrites its own
    // field. All the top-level keys are optional, so an empty object gives an empty world.
    SimulatedWorld world;
    in.String("name", world.Name);
    if (const json* c = in.Find("ambientColor")) world.AmbientColor = ReadColor(*c, "ambientColor");
    if (const json* c = in.Find("backgroundColor")) world.BackgroundColor = ReadColor(*c, "backgroundColor");
    // Number returns false for an absent key, so the range is tested only on a value from the
    // file.
    if (in.Number("light", world.Light) && !(world.Light >= 0.f && world.Light <= 1.f))
        Fail(in.Field("light"), "a number from 0 (dark) to 1", *in.Find("light"));
    if (const json* s = in.Find("sensor")) {
        ObjectReader sensor(*s, "sensor");
        sensor.RejectUnknown({"imageWidth", "imageHeight", "verticalFieldOfView", "nearRange", "farRange"});
        // A reference into the world, so sensor keys that are left out keep their defaults.
        SensorSettings& out = world.Sensor;
        sensor.Integer("imageWidth", out.ImageWidth, 1, 4096);
        sensor.Integer("imageHeight", out.ImageHeight, 1, 4096);
        if (sensor.Number("verticalFieldOfView", out.VerticalFieldOfView) &&
            !(out.VerticalFieldOfView > 1.f && out.VerticalFieldOfView < 179.f))
            Fail(sensor.Field("verticalFieldOfView"), "degrees between 1 and 179", *sensor.Find("verticalFieldOfView"));
        sensor.Positive("nearRange", out.NearRange);
        sensor.Positive("farRange", out.FarRange);
        // Compared after both reads, with defaults filled in: a file that gives only a nearRange
        // of 6 fails against the default farRange of 5.
        if (!(out.FarRange > out.NearRange))
            Fail(sensor.Field("farRange"), "must be greater than nearRange (" + std::to_string(out.NearRange) + ")");
    }
    if (const json* p = in.Find("startPose")) world.StartPose = ReadPose(ObjectReader(*p, "startPose"));
    auto requireArray = [](const json& _v, const std::string& _field) {
        if (!_v.is_array()) Fail(_field, "an array", _v);
    };
    // Collects the ids seen so far; insert reports false for a repeat. FindPlane returns the first
    // match, so a second plane with the same id could never be found by it.
    std::set<std::string, std::less<>> ids;
    if (const json* planes = in.Find("planes")) {
        requireArray(*planes, "planes");
        for (size_t i = 0; i < planes->size(); ++i) {
            WorldPlane plane = ReadPlane((*planes)[i], Item("planes", i), _baseDir);
            if (!ids.insert(plane.Id).second) Fail(Item("planes", i) + ".id", "repeats the id \"" + plane.Id + "\"");
            world.Planes.push_back(std::move(plane));
        }
    }
    std::set<std::string, std::less<>> names;
    if (const json* pictures = in.Find("pictures")) {
        requireArray(*pictures, "pictures");
        for (size_t i = 0; i < pictures->size(); ++i) {
            WorldPicture picture = ReadPicture((*pictures)[i], Item("pictures", i), _baseDir);
            if (!names.insert(picture.Name).second)
                Fail(Item("pictures", i) + ".name", "repeats the name \"" + picture.Name + "\"");
            world.Pictures.push_back(std::move(picture));
        }
    }
    // Kept apart from the plane ids and picture names, so an occluder may share its name with a
    // picture.
    std::set<std::string, std::less<>> occluderNames;
    if (const json* occluders = in.Find("occluders")) {
        requireArray(*occluders, "occluders");
        for (size_t i = 0; i < occluders->size(); ++i) {
            WorldOccluder occluder = ReadOccluder((*occluders)[i], Item("occluders", i), _baseDir);
            if (!occluderNames.insert(occluder.Name).second)
                Fail(Item("occluders", i) + ".name", "repeats the name \"" + occluder.Name + "\"");
            world.Occluders.push_back(std::move(occluder));
        }
    }
    if (const json* points = in.Find("featurePoints")) {
        requireArray(*points, "featurePoints");
        for (size_t i = 0; i < points->size(); ++i)
            world.FeaturePoints.push_back(ReadVector<3>((*points)[i], Item("featurePoints", i)));
    }
    if (const json* motion = in.Find("motion")) {
        requireArray(*motion, "motion");
        // Each keyframe is checked against the one stored before it, which leaves Motion in order
        // of time.
        double previous = 0.0;
        for (size_t i = 0; i < motion->size(); ++i) {
            world.Motion.push_back(ReadKeyframe((*motion)[i], Item("motion", i), previous));
            previous = world.Motion.back().Time;
        }
    }
    return world;
}

} // namespace

// A picture 0.2 wide with a texture of 800 x 600 is 0.15 high. Without a texture the height is 0,
// and the width test prevents a division by zero.
float WorldPicture::Height() const {
    if (!Texture || Texture->Width() == 0) return 0.f;
    return Width * float(Texture->Height()) / float(Texture->Width());
}

engine::Result<SimulatedWorld> SimulatedWorld::Parse(std::string_view _text, const std::filesystem::path& _baseDir,
                                                     std::string_view _source) {
    const std::string source(_source);
    json document;
    // Two kinds of failure end in the same form of message: a refusal by ParseStrict comes back as
    // a value, while a bad field arrives as a thrown FieldError.
    if (const auto refused = ::json::detail::ParseStrict(_text, document))
        return engine::Result<SimulatedWorld>::Failure(source + ": " + *refused);
    try {
        return engine::Result<SimulatedWorld>::Success(ReadWorld(document, _baseDir));
    } catch (const FieldError& e) {
        return engine::Result<SimulatedWorld>::Failure(source + ": " + e.Text);
    }
}

engine::Result<SimulatedWorld> SimulatedWorld::Load(const std::filesystem::path& _path) {
    std::string error;
    const std::vector<uint8_t> bytes = ReadFile(_path, error);
    if (!error.empty())
        return engine::Result<SimulatedWorld>::Failure("world " + _path.string() + ": cannot be read: " + error);
    // The file's own directory becomes the base for textures: worlds/room.json with the texture
    // "poster.png" reads worlds/poster.png. The view points into bytes, which lives until Parse
    // has returned.
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), _path.parent_path(),
                 "world " + _path.string());
}

// The result points into Planes, so adding or removing planes, or destroying the world, can leave
// it dangling. Null means that no plane has this id.
const WorldPlane* SimulatedWorld::FindPlane(std::string_view _id) const {
    for (const WorldPlane& plane : Planes)
        if (plane.Id == _id) return &plane;
    return nullptr;
}

// Compares names exactly, case included; the pointer is valid under the same conditions as
// FindPlane's.
const WorldPicture* SimulatedWorld::FindPicture(std::string_view _name) const {
    for (const WorldPicture& picture : Pictures)
        if (picture.Name == _name) return &picture;
    return nullptr;
}

// Searches the occluders alone, so a picture of the same name is not returned.
const WorldOccluder* SimulatedWorld::FindOccluder(std::string_view _name) const {
    for (const WorldOccluder& occluder : Occluders)
        if (occluder.Name == _name) return &occluder;
    return nullptr;
}

} // namespace xr
