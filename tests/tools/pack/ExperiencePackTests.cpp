// tessel-pack experience / samples: catalogs and packages of experience folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>

#include "PackRun.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/json/Codec.h"
#include "runtime/ARProperty.h"

namespace tessel_pack_test {
namespace {

using catalog::CatalogDocument;
using catalog::PackageArchive;

// The asset references come in both accepted forms, by key ("wall", "credits") and by path
// ("textures/floor.jpg"), and two of them sit in a list beside a null. A pack that succeeds
// therefore shows that both forms resolve at either depth. "Target" holds a plain string that
// matches no asset, so strings outside an "asset" object must not be looked up.
const char* RootTemplate = R"({"format": "tessel-template", "version": 1, "root": {
  "name": "demo", "tag": "Experience", "layer": 2, "active": true,
  "transform": {"position": {"x": 0, "y": 0, "z": 1}, "scale": {"x": 2, "y": 2, "z": 2}},
  "components": [{"type": "Renderer", "fields": {"Model": {"asset": "wall"}, "Speed": 2.5, "Offset": {"x": 0, "y": 1, "z": 0},
                  "Extras": [{"asset": "textures/floor.jpg"}, {"asset": "credits"}, null], "Target": "Child"}}],
  "children": [{"name": "Child", "active": false}]}}
)";

// GoogleTest builds a new fixture for each test, so a test may edit or break the files under
// source without affecting the next one. The folder written here is valid as it stands; the
// refusal cases each start from a copy of it.
class ExperiencePack : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(source / "experience.json",
                  R"({"format": "tessel-experience", "version": 1, "project": "demo", "platforms": ["android", "ios"]})");
        // The file name is the project name plus "Property", which is also the key the packed
        // configuration is looked up by. TrackerType 0 makes the two ARDefault templates below
        // necessary: a case further down removes the plane one and expects a refusal.
        WriteFile(source / "config/demoProperty.json", R"({"TrackerType": 0, "PlaneDetectionMode": 3})");
        WriteFile(source / "templates/demo.template.json", RootTemplate);
        WriteFile(source / "templates/ARDefaultPlane.template.json", TemplateText("ARDefaultPlane"));
        WriteFile(source / "templates/ARDefaultPointCloud.template.json", TemplateText("ARDefaultPointCloud"));
        // The size matters to the atlas below: its two sprites are 16 wide at x 0 and x 16, so
        // they end at 16 and 32 and fill the 32 x 16 texture exactly. Shrinking this picture would
        // make the atlas leave its texture and break every test that packs the folder.
        WriteFile(source / "textures/wall.png", MakePng(32, 16));
        WriteFile(source / "textures/floor.jpg", MakeJpeg(16, 16));
        WriteFile(source / "atlases/icons.atlas.json",
                  R"({"texture": "textures/wall.png", "sprites": [
                      {"name": "a", "x": 0, "y": 0, "width": 16, "height": 16, "pivotX": 0.5, "pivotY": 0.5},
                      {"name": "b", "x": 16, "y": 0, "width": 16, "height": 16, "pivotX": 0, "pivotY": 0}]})");
        WriteFile(source / "text/credits.txt", "made for the tests\n");
    }

    // Returns the result without checking it, so each test decides which exit code it expects and
    // can pack the same source into several output folders.
    PackResult Pack(const fs::path& _out) { return RunPack({"experience", source.string(), "--out", _out.string()}); }

    // Must stay declared before source and out: members are initialised in declaration order, and
    // both paths are built from this folder.
    TempFolder temp;
    fs::path source = temp / "demo";
    fs::path out = temp / "out";
};

// Checks one successful run from the outside in: the catalog against the package file on disk, the
// assets against the source folder, and last the package's own index against the catalog.
TEST_F(ExperiencePack, GivesACatalogPerPlatformWhosePackageMatchesItsFile) {
    PackResult run = Pack(out);
    ASSERT_EQ(run.Code, 0) << run.Stderr;

    for (const std::string platform : {"android", "ios"}) {
        SCOPED_TRACE(platform);
        const fs::path folder = out / "experiences/demo" / platform;
        auto document = CatalogDocument::Parse(ReadText(folder / "catalog.json"), "catalog.json");
        ASSERT_TRUE(document) << document.Error();
        EXPECT_EQ(document->Platform, platform);
        ASSERT_EQ(document->Packages.size(), 1u);
        const catalog::PackageEntry& package = document->Packages[0];
        EXPECT_EQ(package.Name, "demo");
        // The file name carries the first eight characters of the hash, so a hash starting with
        // 1a2b3c4d gives demo-1a2b3c4d.zip. Changed content thus gets a new URL.
        EXPECT_EQ(package.Url, "demo-" + package.Hash.substr(0, 8) + ".zip");
        // Size and checksums are computed again from the written file, so the catalog entry is
        // compared with the real bytes and not with numbers the packer reported.
        auto sums = catalog::ChecksumFile(folder / package.Url);
        ASSERT_TRUE(sums) << sums.Error();
        EXPECT_EQ(package.Size, sums->Size);
        EXPECT_EQ(package.Crc32, sums->Crc32);
        EXPECT_EQ(package.Sha256, sums->Sha256);
        EXPECT_EQ(package.Hash, catalog::VersionHash(ReadBytes(folder / package.Url)));

        // A key is the file name without its folder and its ending, and compound endings go as a
        // whole: atlases/icons.atlas.json becomes "icons" and templates/demo.template.json becomes
        // "demo".
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"demoProperty", "text"},      {"wall", "texture"},         {"floor", "texture"},
            {"credits", "text"},           {"icons", "spriteAtlas"},    {"demo", "template"},
            {"ARDefaultPlane", "template"}, {"ARDefaultPointCloud", "template"}};
        // Together with the lookups below this rules out extra assets: the eight pairs differ, so
        // eight entries that include all of them leave no room for another. The source has nine
        // files; experience.json steers the packing and does not become an asset.
        EXPECT_EQ(document->Assets.size(), expected.size());
        auto archive = PackageArchive::Open(folder / package.Url);
        ASSERT_TRUE(archive) << archive.Error();
        for (const auto& [key, type] : expected) {
            const catalog::AssetEntry* asset = document->FindAsset(key, type);
            // Stops the test on a missing entry, because the next line reads through the pointer.
            ASSERT_NE(asset, nullptr) << key;
            EXPECT_TRUE(archive->Contains(asset->Path)) << asset->Path;
        }
        // Files are stored unchanged.
        EXPECT_EQ(archive->Read(document->FindAsset("wall", "texture")->Path).Value(), ReadBytes(source / "textures/wall.png"));
        // Decoding into the runtime's own ARProperty type shows that the packed text is usable as
        // a configuration, beyond merely being present.
        auto property = json::Decode<TesselModule::Runtime::Cores::Commom::ARProperty>(
            archive->ReadText(document->FindAsset("demoProperty", "text")->Path).Value());
        ASSERT_TRUE(property) << property.Error();

        // The package's own index lists the same assets.
        auto index = nlohmann::json::parse(archive->ReadText("tessel-package.json").Value());
        EXPECT_EQ(index["format"], "tessel-package");
        // Equal sizes are required before the loop, which uses one index for both lists. Comparing
        // entry by entry also means the order must agree, not just the content.
        ASSERT_EQ(index["assets"].size(), document->Assets.size());
        for (size_t i = 0; i < document->Assets.size(); ++i) {
            EXPECT_EQ(index["assets"][i]["key"], document->Assets[i].Key);
            EXPECT_EQ(index["assets"][i]["type"], document->Assets[i].Type);
            EXPECT_EQ(index["assets"][i]["path"], document->Assets[i].Path);
        }
    }
}

// Compares two separate output folders, and packs the first one twice so that leftovers from an
// earlier run can neither change the result nor add to it. This only works while the packer puts
// nothing variable, such as the time or the output path, into its files.
TEST_F(ExperiencePack, PackingTwiceGivesIdenticalBytes) {
    ASSERT_EQ(Pack(out).Code, 0);
    ASSERT_EQ(Pack(temp / "again").Code, 0);
    ASSERT_EQ(Pack(out).Code, 0);  // over its own earlier output
    auto first = Snapshot(out), second = Snapshot(temp / "again");
    ASSERT_EQ(first.size(), 4u);   // two catalogs, two packages
    EXPECT_EQ(first, second);
}

// Since the package name depends on its content, a second run with other content does not
// overwrite the old file; the packer has to remove it, or packages would pile up beside the
// catalog.
TEST_F(ExperiencePack, ANewVersionReplacesTheEarlierPackage) {
    ASSERT_EQ(Pack(out).Code, 0);
    const fs::path folder = out / "experiences/demo/android";
    // The URL has to be read before the second run, which writes a new catalog in the same place.
    const std::string before = CatalogDocument::Parse(ReadText(folder / "catalog.json"), "c").Value().Packages[0].Url;
    WriteFile(source / "text/credits.txt", "changed\n");
    ASSERT_EQ(Pack(out).Code, 0);
    const std::string after = CatalogDocument::Parse(ReadText(folder / "catalog.json"), "c").Value().Packages[0].Url;
    EXPECT_NE(before, after);
    EXPECT_FALSE(fs::exists(folder / before));
    EXPECT_TRUE(fs::exists(folder / after));
    // One catalog and one package. The count also catches leftovers under names the two checks
    // above do not ask about.
    EXPECT_EQ(Snapshot(folder).size(), 2u);
}

TEST_F(ExperiencePack, OnlyTheNamedPlatformsAreWritten) {
    WriteFile(source / "experience.json", R"({"format": "tessel-experience", "version": 1, "project": "demo", "platforms": ["android"]})");
    ASSERT_EQ(Pack(out).Code, 0);
    EXPECT_TRUE(fs::exists(out / "experiences/demo/android/catalog.json"));
    EXPECT_FALSE(fs::exists(out / "experiences/demo/ios"));
}

// One way to spoil a valid experience folder and the message it must cause. Break gets the root of
// a private copy, and Case only labels a failure in the test output.
struct Refusal {
    const char* Case;
    std::function<void(const fs::path&)> Break;
    // Matched as part of the message, so a prefix will do: "text/credits" accepts either
    // credits.txt or credits.md as the file blamed for a shared key, and "scripts" accepts the
    // folder itself.
    const char* File;    // relative to the experience folder: the message must name it
    const char* Phrase;  // and say this
};

TEST_F(ExperiencePack, BadInputIsRefusedNamingTheFile) {
    // Each entry should introduce a single fault, because the test looks for one file and one
    // phrase; with a second fault the packer might report that one instead. To add a case, change
    // only what the phrase is about and leave the rest of the folder valid.
    const std::vector<Refusal> cases = {
        {"missing experience.json", [](const fs::path& d) { fs::remove(d / "experience.json"); }, "experience.json", "missing"},
        {"missing configuration", [](const fs::path& d) { fs::remove(d / "config/demoProperty.json"); },
         "config/demoProperty.json", "missing"},
        {"configuration not JSON", [](const fs::path& d) { WriteFile(d / "config/demoProperty.json", "{\"TrackerType\": "); },
         "config/demoProperty.json", "not JSON"},
        {"configuration of the wrong type", [](const fs::path& d) { WriteFile(d / "config/demoProperty.json", R"({"TrackerType": "zero"})"); },
         "config/demoProperty.json", "field 'TrackerType': expected an integer, got a string"},
        {"tracking mode out of range", [](const fs::path& d) { WriteFile(d / "config/demoProperty.json", R"({"TrackerType": 7})"); },
         "config/demoProperty.json", "TrackerType 7"},
        {"template naming a missing asset",
         [](const fs::path& d) { WriteFile(d / "templates/demo.template.json", TemplateText("demo", "nowhere")); },
         "templates/demo.template.json", "asset 'nowhere'"},
        {"template of the wrong format",
         [](const fs::path& d) { WriteFile(d / "templates/demo.template.json", R"({"format": "other", "version": 1, "root": {"name": "x"}})"); },
         "templates/demo.template.json", "format"},
        {"template with an unknown key",
         [](const fs::path& d) { WriteFile(d / "templates/demo.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "x", "colour": 1}})"); },
         "templates/demo.template.json", "unknown key 'colour'"},
        {"missing root template", [](const fs::path& d) { fs::remove(d / "templates/demo.template.json"); },
         "templates/demo.template.json", "root template"},
        {"world tracking without the plane visualizer", [](const fs::path& d) { fs::remove(d / "templates/ARDefaultPlane.template.json"); },
         "templates/ARDefaultPlane.template.json", "plane visualizer"},
        {"custom point cloud missing",
         [](const fs::path& d) {
             // The custom name takes the place of the default one, so the template that is missed
             // is Sparks, although ARDefaultPointCloud is still in the folder.
             WriteFile(d / "config/demoProperty.json", R"({"PointCloudVisualizer": true, "CustomPointCloudVisualizerName": "Sparks"})");
         },
         "templates/Sparks.template.json", "point-cloud visualizer"},
        {"image tracking without pictures", [](const fs::path& d) { WriteFile(d / "config/demoProperty.json", R"({"TrackerType": 3})"); },
         "pictures/pictures.json", "picture library"},
        {"unreadable PNG", [](const fs::path& d) { WriteFile(d / "textures/wall.png", "not a picture at all"); },
         "textures/wall.png", "unreadable PNG"},
        {"truncated PNG",
         [](const fs::path& d) {
             auto png = MakePng(32, 16);
             // Twenty bytes cover the 12-byte end chunk of a PNG and 8 bytes before it. The
             // signature and header stay intact, so the packer has to read the whole picture to
             // notice.
             png.resize(png.size() - 20);
             WriteFile(d / "textures/wall.png", png);
         },
         "textures/wall.png", "unreadable PNG"},
        {"truncated JPEG",
         [](const fs::path& d) {
             auto jpeg = MakeJpeg(16, 16);
             // The first bytes still look like a JPEG, so checking only how the file starts would
             // let it through.
             jpeg.resize(jpeg.size() / 2);
             WriteFile(d / "textures/floor.jpg", jpeg);
         },
         "textures/floor.jpg", "unreadable JPEG"},
        {"PNG named .jpg", [](const fs::path& d) { WriteFile(d / "textures/floor.jpg", MakePng(4, 4)); },
         "textures/floor.jpg", "unreadable JPEG"},
        {"atlas leaving its texture",
         [](const fs::path& d) {
             // The sprite starts at x 20 and is 16 wide, so it ends at 36, past the texture's
             // width of 32. Its height of 16 still fits, which leaves the width as the only fault.
             WriteFile(d / "atlases/icons.atlas.json",
                       R"({"texture": "textures/wall.png", "sprites": [{"name": "a", "x": 20, "y": 0, "width": 16, "height": 16, "pivotX": 0, "pivotY": 0}]})");
         },
         "atlases/icons.atlas.json", "leaves the texture"},
        {"atlas naming no texture",
         [](const fs::path& d) { WriteFile(d / "atlases/icons.atlas.json", R"({"texture": "textures/none.png", "sprites": []})"); },
         "atlases/icons.atlas.json", "not a texture"},
        {"two text assets with one key", [](const fs::path& d) { WriteFile(d / "text/credits.md", "again"); },
         "text/credits", "key 'credits' is taken"},
        {"unexpected file", [](const fs::path& d) { WriteFile(d / "notes.txt", "hello"); }, "notes.txt", "unexpected"},
        {"scripts that do not compile",
         [](const fs::path& d) {
             // DomainName is filled in so that the run gets as far as compiling; with scripts but
             // no DomainName it would stop at the configuration, as a later case expects.
             WriteFile(d / "config/demoProperty.json", R"({"DomainName": "Demo", "MainEntry": "Main"})");
             // The syntax is correct and only the called name is unknown, so the phrase
             // "undefined" has to come out of the compiler's own message.
             WriteFile(d / "scripts/Main.cs", "namespace Demo { class Main { void F() { undefined(); } } }\n");
         },
         "scripts", "undefined"},
        {"HasRuntimeScripts without scripts",
         [](const fs::path& d) { WriteFile(d / "config/demoProperty.json", R"({"HasRuntimeScripts": true})"); },
         "scripts", "no script"},
        {"scripts without a DomainName", [](const fs::path& d) { WriteFile(d / "scripts/Main.cs", "class Main {}\n"); },
         "config/demoProperty.json", "DomainName is empty"},
        {"a file in scripts/ that is not C#", [](const fs::path& d) { WriteFile(d / "scripts/readme.txt", "hi"); },
         "scripts/readme.txt", "not a C# script"},
        {"a model whose skin names a missing joint",
         [](const fs::path& d) {
             // The model has one node, so 0 is the only valid joint index and 5 points past the
             // end. The skin has no name, hence the empty quotes in the expected message.
             WriteFile(d / "models/bot.gltf", R"({"asset": {"version": "2.0"}, "nodes": [{"name": "a"}], "skins": [{"joints": [5]}]})");
         },
         "models/bot.gltf", "skin '' names a missing joint"},
        {"a model naming a buffer that is not beside it",
         [](const fs::path& d) {
             // The address climbs out of models/, and the message must repeat it as written in the
             // model.
             WriteFile(d / "models/bot.gltf", R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "../bot.bin", "byteLength": 4}]})");
         },
         "models/bot.gltf", "../bot.bin"},
        {"a file in models/ that is no model", [](const fs::path& d) { WriteFile(d / "models/bot.fbx", "x"); },
         "models/bot.fbx", "not a model file"},
        {"path escaping the package in an atlas",
         [](const fs::path& d) { WriteFile(d / "atlases/icons.atlas.json", R"({"texture": "../wall.png", "sprites": []})"); },
         "atlases/icons.atlas.json", ".."},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.Case);
        // Made anew for each case and deleted at the end of the round, so neither a broken folder
        // nor any output reaches the next case.
        TempFolder scratch;
        const fs::path folder = scratch / "demo";
        fs::copy(source, folder, fs::copy_options::recursive);
        refusal.Break(folder);
        PackResult run = RunPack({"experience", folder.string(), "--out", (scratch / "out").string()});
        // Bad content ends with 1, while wrong command-line arguments end with 2. The checks here
        // are EXPECT, so one failing case does not hide the ones after it.
        EXPECT_EQ(run.Code, 1);
        // The path must start with the folder as it was passed on the command line, so the message
        // leads straight to the file.
        EXPECT_NE(run.Stderr.find((folder / refusal.File).string()), std::string::npos) << run.Stderr;
        EXPECT_NE(run.Stderr.find(refusal.Phrase), std::string::npos) << run.Stderr;
        // Not even the output folder may exist, so the packer has to finish checking its input
        // before it creates anything.
        EXPECT_FALSE(fs::exists(scratch / "out")) << "nothing is written for refused input";
    }
}

// A MeshRenderer's "ModelMesh" must name a mesh of its "Model" (by name, else index), as the
// viewer looks it up.
TEST_F(ExperiencePack, AMeshRendererMustNameAMeshItsModelHas) {
    // A minimal model: three VEC3 positions of 12 bytes each fill the 36-byte buffer, which is
    // embedded so that no second file is needed. It has a single mesh, "Hull", so index 0 exists
    // and index 1 does not.
    WriteFile(source / "models/boat.gltf", R"({"asset": {"version": "2.0"},
      "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
      "meshes": [{"name": "Hull", "primitives": [{"attributes": {"POSITION": 0}}]}]})");
    // The accepted rows cover a mesh given by name, by index and left out, with the model given by
    // key or by path. The refused rows are an unknown name, an index one past the end and an asset
    // of another kind.
    const struct {
        std::string Fields;
        bool Packs;
    } cases[] = {
        {R"("Model": {"asset": "boat"}, "ModelMesh": "Hull")", true},
        {R"("Model": {"asset": "models/boat.gltf"}, "ModelMesh": "0")", true},
        {R"("Model": {"asset": "boat"})", true},  // the first mesh
        {R"("Model": {"asset": "boat"}, "ModelMesh": "Keel")", false},
        {R"("Model": {"asset": "boat"}, "ModelMesh": "1")", false},
        {R"("Model": {"asset": "credits"}, "ModelMesh": "Hull")", false},  // not a model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fields);
        // The source folder is shared by all rounds, which is fine because this replaces the whole
        // template each time; nothing of the previous row remains.
        WriteFile(source / "templates/demo.template.json",
                  R"({"format": "tessel-template", "version": 1, "root": {"name": "demo", "components": [
                     {"type": "MeshRenderer", "fields": {)" + c.Fields + "}}]}}");
        TempFolder scratch;
        PackResult run = Pack(scratch / "out");
        EXPECT_EQ(run.Code, c.Packs ? 0 : 1) << run.Stderr;
        if (!c.Packs) {
            EXPECT_NE(run.Stderr.find((source / "templates/demo.template.json").string()), std::string::npos) << run.Stderr;
            // The message has to lead to the spot inside the template: object, component counted
            // from 0, its type and the field. "Model" is the field named even when the wrong value
            // is in "ModelMesh".
            EXPECT_NE(run.Stderr.find("root 'demo'.components[0] 'MeshRenderer' field 'Model'"), std::string::npos) << run.Stderr;
        }
    }
}

// Scripts become the text asset DomainName + ".dll" (a .NET image; not byte-stable between
// runs, so no byte comparison here). A compiler that cannot be started is named.
TEST_F(ExperiencePack, ScriptsAreCompiledIntoTheDomainModule) {
    // The module's key is built from DomainName, dots included, so "Demo.Scripts" must turn up as
    // "Demo.Scripts.dll" below.
    WriteFile(source / "config/demoProperty.json", R"({"DomainName": "Demo.Scripts", "MainEntry": "Main", "HasRuntimeScripts": true})");
    WriteFile(source / "scripts/Main.cs", "namespace Demo.Scripts { public static class Main { public static void OnLoad() {} } }\n");
    // Deriving from Engine.ScriptComponent, which no script in this folder defines, shows that the
    // packer gives the compiler the engine's types as well.
    WriteFile(source / "scripts/Spin.cs", "namespace Demo.Scripts { public class Spin : Engine.ScriptComponent {} }\n");
    PackResult run = Pack(out);
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    const fs::path folder = out / "experiences/demo/android";
    auto document = CatalogDocument::Parse(ReadText(folder / "catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    // The module is listed as "text" although its content is binary, so it is read below as bytes.
    const catalog::AssetEntry* module = document->FindAsset("Demo.Scripts.dll", "text");
    ASSERT_NE(module, nullptr);
    auto archive = PackageArchive::Open(folder / document->Packages[0].Url);
    ASSERT_TRUE(archive) << archive.Error();
    auto bytes = archive->Read(module->Path);
    ASSERT_TRUE(bytes) << bytes.Error();
    // Guards the two index accesses that follow.
    ASSERT_GT(bytes->size(), 2u);
    EXPECT_EQ(bytes.Value()[0], 'M');  // a PE image
    EXPECT_EQ(bytes.Value()[1], 'Z');
    // Only the compiled module goes into the package; the script sources stay out.
    EXPECT_FALSE(archive->Contains("scripts/Main.cs"));

    // Same valid source with a compiler path that does not exist. A fresh output folder keeps this
    // run apart from the successful one above.
    PackResult missing = RunPack({"experience", source.string(), "--out", (temp / "other").string(), "--mcs",
                                  (temp / "no-such-mcs").string()});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Stderr.find("no-such-mcs"), std::string::npos) << missing.Stderr;
}

// Covers no arguments at all, a missing --out, an unknown command, --out without a value and an
// unknown option. No folder is prepared: the arguments have to be turned down before "x" is
// opened, otherwise the exit code would be 1 for bad input. The first list spells out its type
// because the compiler takes the element type of the others from it.
TEST(PackArguments, MissingOrUnknownArgumentsAreUsageErrors) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"experience", "x"}, {"bogus", "x", "--out", "y"}, {"experience", "x", "--out"},
          {"experience", "x", "--out", "y", "--fast"}}) {
        PackResult run = RunPack(arguments);
        EXPECT_EQ(run.Code, 2);
        EXPECT_NE(run.Stderr.find("usage: tessel-pack"), std::string::npos);
    }
}

// Which templates each tracking mode's package must hold, besides the configuration.
TEST(PackSamples, TheSamplesFolderPacksIntoWhatTheSeedNames) {
    TempFolder out;
    PackResult run = RunPack({"samples", (SourceDir() / "samples").string(), "--out", out.Path().string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;

    using TesselModule::Runtime::Cores::Commom::ARProperty;
    // Collects the tracking modes met in the loop, to check afterwards that the samples still
    // cover the expected ones.
    std::set<std::uint32_t> modes;
    for (const auto& entry : fs::directory_iterator(SourceDir() / "samples/experiences")) {
        const std::string project = entry.path().filename().string();
        SCOPED_TRACE(project);
        // Only the android catalog is inspected, so a sample that does not list that platform
        // fails here.
        const fs::path catalogFile = out.Path() / "experiences" / project / "android/catalog.json";
        auto document = CatalogDocument::Parse(ReadText(catalogFile), catalogFile.string());
        ASSERT_TRUE(document) << document.Error();
        const catalog::AssetEntry* property = document->FindAsset(project + "Property", "text");
        ASSERT_NE(property, nullptr);
        auto archive = PackageArchive::Open(catalogFile.parent_path() / document->Packages[0].Url);
        ASSERT_TRUE(archive) << archive.Error();
        auto configuration = json::Decode<ARProperty>(archive->ReadText(property->Path).Value());
        ASSERT_TRUE(configuration) << configuration.Error();
        const auto mode = static_cast<std::uint32_t>(configuration->TrackerType);
        // Modes 0 and 1 count as one, since both need the same templates: samples with modes 1 and
        // 3 would give the set {0, 3}.
        modes.insert(mode == 1 ? 0 : mode);
        EXPECT_NE(document->FindAsset(project, "template"), nullptr);
        const bool world = mode <= 1;
        // Presence must equal the condition, so this fails in both directions: when a
        // world-tracking sample lacks the template and when another sample carries one it does not
        // need.
        EXPECT_EQ(document->FindAsset("ARDefaultPlane", "template") != nullptr, world);
        EXPECT_EQ(document->FindAsset("ARDefaultPointCloud", "template") != nullptr, world);
        // Mode 3 is the one that is refused without a picture library, and no other sample may
        // contain such a library.
        EXPECT_EQ(document->FindAsset("ReferenceImageLibrary", "referenceImageLibrary") != nullptr, mode == 3);
    }
    // The generated models are packed as "mesh" assets and reported with their counts.
    EXPECT_NE(run.Stderr.find("dino.glb: 5120 triangles, 40 joints, 1 animations"), std::string::npos) << run.Stderr;
    EXPECT_NE(run.Stderr.find("solar.glb: "), std::string::npos) << run.Stderr;
    // An exact match: removing the last sample of a mode fails the test, and so does adding a
    // sample with a new mode until this set is extended.
    EXPECT_EQ(modes, (std::set<std::uint32_t>{0, 3, 4, 5, 6}));
    EXPECT_TRUE(fs::exists(out.Path() / "nimbo/project/mono/resource/android/referenceimagelibrary.json"));

    // Every catalog the server's seed points at exists in the packed content.
    auto seed = nlohmann::json::parse(ReadText(SourceDir() / "samples/server/seed.json"));
    // The paths in the seed are relative to the root of the packed content, so renaming a sample
    // or a platform folder without changing the seed is caught here.
    for (const auto& project : seed["projects"])
        for (const auto& [platform, resource] : project["resources"].items())
            EXPECT_TRUE(fs::exists(out.Path() / resource["json"].get<std::string>())) << resource["json"];

    // The build packs the same folder into its content tree.
    auto built = Snapshot(TESSEL_SAMPLES_CONTENT);
    // Each entry pairs a relative path with the file's bytes, so a match needs both. The check
    // runs one way: the built tree may hold more files, but an outdated one fails until the
    // samples are built again.
    for (const auto& file : Snapshot(out.Path()))
        EXPECT_NE(std::find(built.begin(), built.end(), file), built.end()) << file.first << " differs in " TESSEL_SAMPLES_CONTENT;
}

} // namespace
} // namespace tessel_pack_test
