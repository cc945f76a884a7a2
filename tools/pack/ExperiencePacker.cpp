/*
 * Packs one experience folder into a package and writes it, with a catalog, once for each
 * platform. ReadManifest settles the project name, the platforms and the picture folder; a
 * Collector then runs its steps in a fixed order, each adding to one shared PackageBuilder and
 * stopping the run on the first failure. Later steps use what earlier ones left behind: the
 * decoded configuration, the image sizes and the mesh names of the models. Output begins only when
 * all steps have succeeded.
 */
#include "ExperiencePacker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "AtlasCheck.h"
#include "Files.h"
#include "ImageCheck.h"
#include "ModelCheck.h"
#include "PackageBuilder.h"
#include "PictureLibrary.h"
#include "ScriptCompiler.h"
#include "TemplateCheck.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/json/Codec.h"
#include "platform/render/GltfLoader.h"
#include "runtime/ARProperty.h"

namespace pack {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using TesselModule::Runtime::Cores::Commom::ARProperty;
using TesselModule::Runtime::Cores::Commom::TrackerType;
using Void = engine::Result<void>;

constexpr const char* TemplateSuffix = ".template.json";
constexpr const char* AtlasSuffix = ".atlas.json";
// Template keys that Required() asks for under world tracking when no custom visualizer is
// switched on.
constexpr const char* DefaultPlane = "ARDefaultPlane";
constexpr const char* DefaultPointCloud = "ARDefaultPointCloud";

struct Manifest {
    std::string Project;
    // Both platforms are the default, used when experience.json has no "platforms" member.
    std::vector<std::string> Platforms{"android", "ios"};
    fs::path Pictures;  // empty: none
};

bool IsProjectName(std::string_view _name) {
    // The name becomes a folder, a package name and part of asset keys, so slashes, dots and
    // spaces must not get through. The parameter is unsigned char because std::isalnum is
    // undefined for negative values.
    return !_name.empty() && std::all_of(_name.begin(), _name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

engine::Result<Manifest> ReadManifest(const fs::path& _folder) {
    using R = engine::Result<Manifest>;
    const fs::path file = _folder / "experience.json";
    std::error_code error;
    if (!fs::is_directory(_folder, error)) return R::Failure(At(_folder, "no such folder"));
    if (!fs::is_regular_file(file, error)) return R::Failure(At(file, "missing: it names the project and its platforms"));
    auto parsed = ReadJson(file);
    if (!parsed) return R::Failure(parsed.Error());
    const Json document = std::move(parsed).Value();
    if (!document.is_object()) return R::Failure(At(file, "expected an object"));
    // value() gives null for a missing member, so a missing format and a wrong one fail with the
    // same message. It throws on anything but an object, hence the check before it.
    if (document.value("format", Json()) != "tessel-experience")
        return R::Failure(At(file, "format: expected \"tessel-experience\""));
    if (document.value("version", Json()) != 1) return R::Failure(At(file, "version: expected 1"));
    Manifest manifest;
    auto project = document.find("project");
    if (project == document.end() || !project->is_string() || !IsProjectName(project->get<std::string>()))
        return R::Failure(At(file, "project: expected a name of letters, digits, '-' and '_'"));
    manifest.Project = project->get<std::string>();
    if (auto platforms = document.find("platforms"); platforms != document.end()) {
        if (!platforms->is_array() || platforms->empty())
            return R::Failure(At(file, "platforms: expected a list of \"android\" and \"ios\""));
        // The list replaces the default pair. Without the clear, ["ios"] would find the default
        // "ios" still there and fail as appearing twice.
        manifest.Platforms.clear();
        for (const Json& platform : *platforms) {
            if (platform != "android" && platform != "ios")
                return R::Failure(At(file, "platforms: " + platform.dump() + " is not \"android\" or \"ios\""));
            if (std::find(manifest.Platforms.begin(), manifest.Platforms.end(), platform) != manifest.Platforms.end())
                return R::Failure(At(file, "platforms: " + platform.dump() + " appears twice"));
            manifest.Platforms.push_back(platform.get<std::string>());
        }
    }
    if (auto pictures = document.find("pictures"); pictures != document.end()) {
        if (!pictures->is_string() || pictures->get<std::string>().empty())
            return R::Failure(At(file, "pictures: expected a folder path relative to the experience folder"));
        manifest.Pictures = _folder / pictures->get<std::string>();
        if (!fs::is_directory(manifest.Pictures, error))
            return R::Failure(At(file, "pictures: no folder " + manifest.Pictures.string()));
        const fs::path local = _folder / "pictures";
        // equivalent compares the folders themselves, not their spelling, so "pictures" and
        // "./pictures" both pass. A different folder beside a local pictures/ is refused, because
        // the local one would otherwise be ignored without a word.
        if (fs::exists(local, error) && !fs::equivalent(local, manifest.Pictures, error))
            return R::Failure(At(local, "a second picture folder: experience.json names " + manifest.Pictures.string()));
    } else if (fs::is_directory(_folder / "pictures", error)) {
        // With no "pictures" member a local pictures/ folder is taken by itself. With neither, the
        // path stays empty and the Pictures step does nothing.
        manifest.Pictures = _folder / "pictures";
    }
    return R::Success(std::move(manifest));
}

// The plain files of an optional sub-folder; sub-folders inside it are refused.
engine::Result<std::vector<fs::path>> FilesOf(const fs::path& _folder) {
    using R = engine::Result<std::vector<fs::path>>;
    std::error_code error;
    // A missing folder counts as an empty one, so the steps can call this for optional folders
    // without testing first.
    if (!fs::exists(_folder, error)) return R::Success({});
    if (!fs::is_directory(_folder, error)) return R::Failure(At(_folder, "expected a folder"));
    auto entries = ListFolder(_folder);
    if (!entries) return entries;
    for (const auto& entry : entries.Value())
        if (!fs::is_regular_file(entry, error)) return R::Failure(At(entry, "expected a file (sub-folders are not packed)"));
    return entries;
}

// Collects one experience into a package, folder by folder.
class Collector {
public:
    // package takes its name from the member manifest, not from the parameter, which has been
    // moved from by then. This needs manifest to stay declared before package.
    Collector(const fs::path& _folder, Manifest _manifest)
        : folder(_folder), manifest(std::move(_manifest)), package(manifest.Project) {}

    Void Run(PackReport& _report) {
        // The order is part of the logic. Textures must precede Atlases, which look up their
        // texture and its size; Models must precede Templates, which check mesh names;
        // Configuration must precede Required and Scripts, which read the tracking mode and the
        // domain name. Scripts is last, so nothing is compiled for an experience that fails an
        // earlier step.
        for (auto step : {&Collector::CheckTopLevel, &Collector::Configuration, &Collector::Textures, &Collector::Texts,
                          &Collector::Pictures, &Collector::Atlases, &Collector::Models, &Collector::Templates,
                          &Collector::Required, &Collector::Scripts})
            if (auto done = (this->*step)(); !done) return done;
        // Reached only when each step succeeded, so a failed run leaves the report without notes.
        for (std::string& note : notes) _report.Notes.push_back(std::move(note));
        return Void::Success();
    }

    // A reference into the collector, so it must not outlive it. Complete only after Run has
    // succeeded.
    const PackageBuilder& Package() const { return package; }

private:
    Void CheckTopLevel() {
        // Any other listed name fails, so a misspelt folder such as texture/ is reported instead
        // of being left out of the package.
        static const std::set<std::string> known = {"experience.json", "config", "templates", "textures",
                                                    "atlases", "text", "models", "pictures", "scripts"};
        auto entries = ListFolder(folder);
        if (!entries) return Void::Failure(entries.Error());
        for (const auto& entry : entries.Value())
            if (!known.count(entry.filename().string()))
                return Void::Failure(At(entry, "unexpected in an experience folder (see docs/formats.md)"));
        return Void::Success();
    }

    Void Configuration() {
        // Project "castle" needs config/castleProperty.json, and the asset gets the key
        // "castleProperty".
        const std::string key = manifest.Project + "Property";
        const fs::path file = folder / "config" / (key + ".json");
        std::error_code error;
        // Tested before the folder is listed: FilesOf treats a missing config/ as empty, which
        // would not tell the user which document is needed.
        if (!fs::is_regular_file(file, error))
            return Void::Failure(At(file, "missing: the configuration document of project '" + manifest.Project + "'"));
        auto files = FilesOf(folder / "config");
        if (!files) return Void::Failure(files.Error());
        for (const auto& other : files.Value())
            if (other != file) return Void::Failure(At(other, "unexpected: config/ holds only " + file.filename().string()));
        auto text = ReadText(file);
        if (!text) return Void::Failure(text.Error());
        auto decoded = json::Decode<ARProperty>(text.Value());
        if (!decoded) return Void::Failure(At(file, decoded.Error()));
        configuration = decoded.Value();
        // Compared as unsigned numbers, one upper bound is enough, since a negative value would
        // wrap round to a very large one.
        if (static_cast<std::uint32_t>(configuration.TrackerType) > static_cast<std::uint32_t>(TrackerType::Only3D))
            return Void::Failure(At(file, "TrackerType " + std::to_string(static_cast<std::uint32_t>(configuration.TrackerType)) +
                                              " is not a tracking mode (0 to 6)"));
        configurationFile = file;
        // The package gets the text as it was read, not a re-encoding of the decoded structure,
        // which serves only the checks here.
        return Add("config/" + file.filename().string(), file, std::vector<std::uint8_t>(text->begin(), text->end()), key, "text");
    }

    Void Textures() {
        auto files = FilesOf(folder / "textures");
        if (!files) return Void::Failure(files.Error());
        for (const auto& file : files.Value()) {
            if (!IsImageFile(file)) return Void::Failure(At(file, "not an image (textures/ holds .png and .jpg files)"));
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            auto image = CheckImage(file, bytes.Value());
            if (!image) return Void::Failure(image.Error());
            const std::string path = "textures/" + file.filename().string();
            // Stored under the package path, because Atlases() fetches the size by the path of the
            // texture's asset entry.
            images[path] = image.Value();
            // The key drops the extension, so hero.png and hero.jpg both ask for the texture key
            // "hero", which may be used once per type.
            if (auto added = Add(path, file, std::move(bytes.Value()), file.stem().string(), "texture"); !added) return added;
        }
        return Void::Success();
    }

    // Contents are not examined and any extension is accepted. Only the last extension is dropped
    // from the key: story.en.txt becomes "story.en".
    Void Texts() {
        auto files = FilesOf(folder / "text");
        if (!files) return Void::Failure(files.Error());
        for (const auto& file : files.Value()) {
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            if (auto added = Add("text/" + file.filename().string(), file, std::move(bytes.Value()), file.stem().string(), "text");
                !added)
                return added;
        }
        return Void::Success();
    }

    // The library is added straight to the package, and Required() later looks for it there by its
    // key. Having no picture folder is not an error at this point, since only image tracking
    // depends on one.
    Void Pictures() {
        if (manifest.Pictures.empty()) return Void::Success();
        auto sidecar = ReadPictureSidecar(manifest.Pictures);
        if (!sidecar) return Void::Failure(sidecar.Error());
        auto library = AddPictureLibrary(manifest.Pictures, sidecar.Value(), package);
        if (!library) return Void::Failure(library.Error());
        return Void::Success();
    }

    Void Atlases() {
        auto files = FilesOf(folder / "atlases");
        if (!files) return Void::Failure(files.Error());
        for (const auto& file : files.Value()) {
            if (!HasSuffix(file, AtlasSuffix)) return Void::Failure(At(file, "not a sprite atlas (atlases/ holds *.atlas.json)"));
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            auto atlas = CheckAtlas(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            if (!atlas) return Void::Failure(At(file, atlas.Error()));
            // Finds only what is already in the package, which is why Textures() has to run first.
            // The lookup can also meet an asset of another type, hence the test of Type.
            const catalog::AssetEntry* texture = package.FindByPath(atlas->Texture);
            if (!texture || texture->Type != "texture")
                return Void::Failure(At(file, "texture: '" + atlas->Texture + "' is not a texture of this package"));
            // The size comes from the map Textures() filled; a texture asset added without an
            // entry there would make at() throw.
            if (auto inside = CheckAtlasBounds(atlas.Value(), images.at(texture->Path)); !inside)
                return Void::Failure(At(file, inside.Error()));
            if (auto added = Add("atlases/" + file.filename().string(), file, std::move(bytes.Value()),
                                 StripSuffix(file, AtlasSuffix), "spriteAtlas");
                !added)
                return added;
        }
        return Void::Success();
    }

    Void Templates() {
        auto files = FilesOf(folder / "templates");
        if (!files) return Void::Failure(files.Error());
        // Each list is kept with its file, so that a failure in the second loop can still name the
        // template it came from.
        std::vector<std::pair<fs::path, std::vector<AssetReference>>> references;
        for (const auto& file : files.Value()) {
            if (!HasSuffix(file, TemplateSuffix))
                return Void::Failure(At(file, "not a template (templates/ holds *.template.json)"));
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            // The view points into bytes, so the check has to finish before Add takes them over
            // below.
            auto checked = CheckTemplate(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            if (!checked) return Void::Failure(At(file, checked.Error()));
            references.emplace_back(file, std::move(checked.Value()));
            if (auto added = Add("templates/" + file.filename().string(), file, std::move(bytes.Value()),
                                 StripSuffix(file, TemplateSuffix), "template");
                !added)
                return added;
        }
        // After every template is in, so templates may name each other.
        for (const auto& [file, found] : references) {
            if (auto resolved = package.CheckReferences(found, file); !resolved) return resolved;
            if (auto meshes = CheckModelMeshes(found, file); !meshes) return meshes;
        }
        return Void::Success();
    }

    // A MeshRenderer naming a mesh of a model: the model must be a model of this package
    // and have that mesh (by name, else index), as the viewer looks it up.
    Void CheckModelMeshes(const std::vector<AssetReference>& _references, const fs::path& _file) const {
        for (const AssetReference& reference : _references) {
            if (!reference.ModelMesh) continue;
            // The reference may be a package path or an asset key: "models/dragon.glb" and
            // "dragon" lead to the same model.
            const catalog::AssetEntry* entry = package.FindByPath(reference.Key);
            if (!entry) entry = package.FindAsset(reference.Key, "mesh");
            // A path that belongs to some other asset, such as a texture, is found in the package
            // but not in this map, so it fails with the same message as an unknown key.
            auto model = entry ? modelMeshes.find(entry->Path) : modelMeshes.end();
            if (model == modelMeshes.end())
                return Void::Failure(At(_file, reference.Where + ": '" + reference.Key + "' is not a model of this package"));
            // A negative result means that neither a name nor an index matched.
            if (render::GltfModel::FindMesh(model->second, *reference.ModelMesh) < 0)
                return Void::Failure(At(_file, reference.Where + ": model '" + reference.Key + "' has no mesh '" +
                                                   *reference.ModelMesh + "'"));
        }
        return Void::Success();
    }

    // models/: glTF models (*.glb, *.gltf: "mesh" assets, key = file name without extension)
    // and the buffers and images they name. Each model must load as the viewer loads it.
    Void Models() {
        auto files = FilesOf(folder / "models");
        if (!files) return Void::Failure(files.Error());
        std::map<std::string, std::vector<std::uint8_t>> companions;  // file name -> bytes
        std::vector<fs::path> models;
        for (const auto& file : files.Value()) {
            const std::string extension = LowerExtension(file);
            if (extension == ".glb" || extension == ".gltf") {
                // Models wait until the whole folder has been read, since a .gltf may be listed
                // before the .bin or image it needs.
                models.push_back(file);
                continue;
            }
            if (extension != ".bin" && !IsImageFile(file))
                return Void::Failure(At(file, "not a model file (models/ holds .glb, .gltf, .bin, .png and .jpg files)"));
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            // A copy stays here for the model check, because the next statement moves the bytes
            // into the package.
            companions[file.filename().string()] = bytes.Value();
            // Companions go in as files without an asset entry: no key leads to them, only the
            // models that name them.
            if (auto added = package.AddFile("models/" + file.filename().string(), std::move(bytes.Value()), file); !added)
                return added;
        }
        for (const auto& file : models) {
            auto bytes = ReadBytes(file);
            if (!bytes) return Void::Failure(bytes.Error());
            // The callback answers the model's requests for its buffers and images. It matches the
            // bare file name, so "skin.png" is found and "images/skin.png" fails even when
            // skin.png lies in models/.
            auto summary = CheckModel(bytes.Value(), file.stem().string(), [&](const std::string& _uri) {
                using R = engine::Result<std::vector<std::uint8_t>>;
                auto found = companions.find(_uri);
                return found == companions.end() ? R::Failure("not in models/") : R::Success(found->second);
            });
            if (!summary) return Void::Failure(At(file, summary.Error()));
            notes.push_back(file.string() + ": " + std::to_string(summary->Triangles) + " triangles, " +
                            std::to_string(summary->Joints) + " joints, " + std::to_string(summary->Animations) +
                            " animations");
            // Must be the same path that is passed to Add below, because CheckModelMeshes searches
            // this map with the path of the asset entry.
            modelMeshes["models/" + file.filename().string()] = summary->MeshNames;
            if (auto added = Add("models/" + file.filename().string(), file, std::move(bytes.Value()), file.stem().string(), "mesh");
                !added)
                return added;
        }
        return Void::Success();
    }

    // What the experience entry loads for this tracking mode must be in the package.
    Void Required() {
        // Only this package is searched, so the default visualizers must be supplied by the
        // experience as well. The message gives the file that would satisfy the need, such as
        // templates/castle.template.json.
        auto needTemplate = [&](const std::string& _key, const std::string& _why) {
            if (package.FindAsset(_key, "template")) return Void::Success();
            return Void::Failure(At(folder / "templates" / (_key + TemplateSuffix), "missing: " + _why));
        };
        if (auto root = needTemplate(manifest.Project, "the root template of project '" + manifest.Project + "'"); !root)
            return root;
        const auto mode = configuration.TrackerType;
        if (mode == TrackerType::Freeplaceslam || mode == TrackerType::Focusslam) {
            // With PointCloudVisualizer off the default key is required; on, with the name "Dots",
            // it is templates/Dots.template.json. The plane follows the same rule.
            const std::string pointCloud =
                configuration.PointCloudVisualizer ? configuration.CustomPointCloudVisualizerName : DefaultPointCloud;
            const std::string plane = configuration.PlaneVisualizer ? configuration.CustomPlaneVisualizerName : DefaultPlane;
            // Without this test an empty custom name would be reported as a missing file called
            // ".template.json", which hides the real cause in the configuration.
            if (pointCloud.empty() || plane.empty())
                return Void::Failure(At(configurationFile, "a custom visualizer is switched on but its template name is empty"));
            if (auto found = needTemplate(pointCloud, "the point-cloud visualizer that world tracking loads"); !found) return found;
            if (auto found = needTemplate(plane, "the plane visualizer that world tracking loads"); !found) return found;
        }
        // Pictures() passes quietly when there is no picture folder; this is where the lack
        // becomes an error, and only for image tracking.
        if (mode == TrackerType::ImageTracking && !package.FindAsset(LibraryKey, "referenceImageLibrary"))
            return Void::Failure(At(folder / "pictures" / PictureSidecarFile,
                                    "missing: image tracking (TrackerType 3) needs the picture library"));
        return Void::Success();
    }

    // scripts/*.cs compiled into the text asset DomainName + ".dll", which the script host loads.
    Void Scripts() {
        auto files = FilesOf(folder / "scripts");
        if (!files) return Void::Failure(files.Error());
        for (const auto& file : files.Value())
            if (LowerExtension(file) != ".cs") return Void::Failure(At(file, "not a C# script (scripts/ holds *.cs)"));
        // Having no scripts is fine unless the configuration announces some, since the package
        // would then contradict its own configuration.
        if (files->empty()) {
            if (configuration.HasRuntimeScripts)
                return Void::Failure(At(folder / "scripts", "HasRuntimeScripts is true in " +
                                                                configurationFile.filename().string() + " but there is no script"));
            return Void::Success();
        }
        // Asked for only when there are scripts, because the name is needed for nothing else here.
        // An empty one would give the key ".dll".
        if (configuration.DomainName.empty())
            return Void::Failure(At(configurationFile, "DomainName is empty: the compiled scripts need it as their module name"));
        auto module = CompileScripts(folder / "scripts", files.Value());
        if (!module) return Void::Failure(module.Error());
        // Unlike the other keys this one keeps its extension: DomainName "Castle" gives the key
        // "Castle.dll" and the path scripts/Castle.dll.
        const std::string key = configuration.DomainName + ".dll";
        // The folder stands as the source, since the module is built from several files and no
        // single one could be named in an error.
        return Add("scripts/" + key, folder / "scripts", std::move(module.Value()), key, "text");
    }

    // Stores the file first and then the asset entry that points to it; if the first fails, the
    // second is not tried. The bytes are taken over, so callers must have finished with any view
    // into them.
    Void Add(const std::string& _path, const fs::path& _source, std::vector<std::uint8_t> _bytes, std::string _key,
             std::string _type) {
        if (auto added = package.AddFile(_path, std::move(_bytes), _source); !added) return added;
        return package.AddAsset(std::move(_key), std::move(_type), _path);
    }

    fs::path folder;
    Manifest manifest;
    PackageBuilder package;
    // Holds default values until Configuration() has decoded the document, so a step that reads it
    // has to run later.
    ARProperty configuration;
    // Kept so that later steps can name the document when one of its settings is at fault.
    fs::path configurationFile;
    std::map<std::string, ImageInfo> images;  // texture path -> size
    std::map<std::string, std::vector<std::string>> modelMeshes;  // model path -> its mesh names
    std::vector<std::string> notes;
};

} // namespace

engine::Result<PackReport> PackExperience(const fs::path& _folder, const fs::path& _out) {
    using R = engine::Result<PackReport>;
    auto manifest = ReadManifest(_folder);
    if (!manifest) return R::Failure(manifest.Error());
    // Copied out because the manifest is moved into the collector just below, while both values
    // are still needed for writing.
    const std::string project = manifest->Project;
    const std::vector<std::string> platforms = manifest->Platforms;
    Collector collector(_folder, std::move(manifest.Value()));
    PackReport report;
    if (auto collected = collector.Run(report); !collected) return R::Failure(collected.Error());

    // Each platform gets the same package contents; its catalog differs in the Platform field.
    // Platforms are written one after another, so a failure on the second leaves the files of the
    // first in place.
    for (const auto& platform : platforms) {
        // For project "castle" on ios this is OUT/experiences/castle/ios.
        const fs::path target = _out / "experiences" / project / platform;
        auto entry = collector.Package().WriteInto(target);
        if (!entry) return R::Failure(entry.Error());
        catalog::CatalogDocument document;
        document.Platform = platform;
        document.Packages.push_back(entry.Value());
        document.Assets = collector.Package().Assets();
        const fs::path file = target / "catalog.json";
        if (auto valid = document.Validate(file.string()); !valid) return R::Failure(valid.Error());
        if (auto written = WriteAtomically(file, document.Write()); !written) return R::Failure(written.Error());
        // Runs once the new catalog is written, so the catalog on disk does not name a package
        // that has already been removed.
        RemoveOtherPackages(target, project, entry->Url);
        report.Written.push_back(file);
        report.Written.push_back(target / entry->Url);
    }
    return R::Success(std::move(report));
}

} // namespace pack
