/*
 * Checks how simulated world documents are read from JSON, and how ids are written as and read
 * from text. The fixture puts one real PNG and one fake into a temporary folder, and its Parse
 * helper resolves texture paths against that folder. One test reads a document with many fields
 * and compares the results, another walks a table of bad documents and expects an error that names
 * the offending field. The later tests load from disk, first from the temporary folder and then
 * the sample room in the source tree, and the last one needs no files at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/engine/Transform.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/Texture.h"
#include "platform/xr/SimulatedWorld.h"
#include "platform/xr/XRTypes.h"

namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so the folder is written before and deleted
// after every test that uses it, and no test sees files left by another.
class SimulatedWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "pictures");
        // 4 x 2 picture: a wide one, so the height follows the aspect.
        auto texture = render::Texture::Create(4, 2);
        // The largest channel values are 60 * 3 = 180 and 100 * 1 = 100, so nothing wraps in a
        // byte. Green depends on y alone, which lets a test tell the two rows apart and so check
        // the orientation after decoding.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) texture->SetPixel(x, y, render::Color32{uint8_t(60 * x), uint8_t(100 * y), 7, 255});
        auto png = render::ImageCodec::EncodePng(*texture);
        // A fatal failure here leaves SetUp and gtest then skips the test body, so png is not
        // dereferenced when encoding failed.
        ASSERT_TRUE(png) << png.Error();
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before a test opens the file. Binary mode keeps newline translation out of the PNG
        // data.
        std::ofstream(dir / "pictures" / "wide.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // This file exists but holds plain text, which separates the case of an undecodable
        // picture from that of a missing one.
        std::ofstream(dir / "pictures" / "broken.png") << "not an image";
    }
    void TearDown() override {
        // The overload with an error code does not throw for file system errors, so a failed
        // cleanup cannot fail a test that passed.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // The last argument is the name that error messages start with; the table of bad documents
    // relies on the prefix "room.json: ".
    engine::Result<xr::SimulatedWorld> Parse(const std::string& _text) { return xr::SimulatedWorld::Parse(_text, dir, "room.json"); }

    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process share the path, which is why TearDown has to empty it.
    fs::path dir = fs::temp_directory_path() / ("tessel-xr-world-parse-" + std::to_string(::getpid()));
};

TEST_F(SimulatedWorldTest, ReadsEveryPartOfAWorld) {
    // The two planes take different routes: the table gives a size and no alignment, the wall a
    // polygon and an explicit alignment. Rotations also come in both forms, three Euler degrees
    // for the wall and four quaternion numbers for the picture.
    auto world = Parse(R"({
        "name": "room",
        "ambientColor": [0.5, 0.5, 0.5],
        "backgroundColor": [0.1, 0.2, 0.3, 1],
        "sensor": {"imageWidth": 320, "imageHeight": 240, "verticalFieldOfView": 50, "nearRange": 0.2, "farRange": 4},
        "startPose": {"position": [0, 1.5, 0], "rotation": [10, 0, 0]},
        "planes": [
            {"id": "table", "position": [0, 0.75, 1.5], "size": [1.2, 0.8], "color": [0.4, 0.3, 0.2],
             "texture": "pictures/wide.png"},
            {"id": "wall", "alignment": "vertical", "position": [0, 1.25, 2.5], "rotation": [-90, 0, 0],
             "polygon": [[-2, -1.25], [2, -1.25], [2, 1.25], [-2, 1.25]]}
        ],
        "pictures": [{"name": "wide", "texture": "pictures/wide.png", "width": 0.4, "position": [0, 1.5, 2.49],
                      "rotation": [0, 0, 0, 1]}],
        "occluders": [{"name": "board", "size": [0.6, 0.5, 0.02], "position": [0, 1.5, 2], "color": [0.3, 0.4, 0.3]},
                      {"name": "box", "size": [1, 1, 1], "texture": "pictures/wide.png"}],
        "featurePoints": [[0, 0.75, 1.5]],
        "motion": [{"time": 0, "position": [0, 1.5, 0]}, {"time": 2, "position": [1, 1.5, 0], "rotation": [0, 90, 0]}]
    })");
    ASSERT_TRUE(world) << world.Error();
    EXPECT_EQ(world->Name, "room");
    // The document gives three numbers; the fourth component, alpha, is filled in as 1.
    EXPECT_EQ(world->AmbientColor, glm::vec4(0.5f, 0.5f, 0.5f, 1.f));
    EXPECT_EQ(world->Sensor.ImageWidth, 320);
    EXPECT_FLOAT_EQ(world->Sensor.FarRange, 4.f);
    ASSERT_EQ(world->Planes.size(), 2u);
    const xr::WorldPlane* table = world->FindPlane("table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Alignment, xr::PlaneAlignment::HorizontalUp);  // from its normal
    // A size becomes a rectangle centred on the plane's position, so 1.2 x 0.8 starts at the
    // corner (-0.6, -0.4).
    EXPECT_EQ(table->Polygon.front(), glm::vec2(-0.6f, -0.4f));
    EXPECT_EQ(world->FindPlane("wall")->Alignment, xr::PlaneAlignment::Vertical);
    const xr::WorldPicture* picture = world->FindPicture("wide");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Texture, nullptr);
    EXPECT_EQ(picture->Texture->Width(), 4);
    // The document gives only the width. The height follows from the pixels: 0.4 * 2 / 4 = 0.2.
    EXPECT_FLOAT_EQ(picture->Height(), 0.2f);
    // Top row of the file is the texture's highest row.
    EXPECT_EQ(picture->Texture->GetPixel32(3, 1).g, 100);
    ASSERT_NE(table->Texture, nullptr);
    EXPECT_EQ(table->Texture->Width(), 4);
    EXPECT_EQ(world->FindPlane("wall")->Texture, nullptr);
    ASSERT_EQ(world->Occluders.size(), 2u);
    const xr::WorldOccluder* board = world->FindOccluder("board");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Size, glm::vec3(0.6f, 0.5f, 0.02f));
    EXPECT_EQ(board->Pose.Position, glm::vec3(0.f, 1.5f, 2.f));
    EXPECT_EQ(board->Color, glm::vec4(0.3f, 0.4f, 0.3f, 1.f));
    EXPECT_EQ(board->Texture, nullptr);
    ASSERT_NE(world->FindOccluder("box")->Texture, nullptr);
    // The box has a texture but no colour, and the colour then defaults to opaque white.
    EXPECT_EQ(world->FindOccluder("box")->Color, glm::vec4(1.f));
    EXPECT_EQ(world->Motion.size(), 2u);
    // An unknown id gives a null pointer, not an error, so callers have to check the result.
    EXPECT_EQ(world->FindPlane("floor"), nullptr);
}

// Array elements are named by index, as in planes[1].id for the second plane. The clockwise case
// runs (0,0), (0,1), (1,1), (1,0), whose signed area is -1, while the parser wants a positive one.
// The deeply nested case opens 16000 arrays against a limit of 512 and must come back as an
// ordinary error.
TEST_F(SimulatedWorldTest, BadDocumentsNameTheField) {
    // The fields of a plane without the surrounding braces, so that a case can append more fields
    // to it. Used alone it has neither size nor polygon, which is the case of the plane without a
    // shape.
    const std::string plane = R"("id": "p", "position": [0, 0, 0])";
    struct Case {
        const char* What;
        std::string Text;
        std::string Message;  // a part of the error
    } cases[] = {
        {"not JSON", "{", "room.json: not valid JSON"},
        {"not an object", "[1]", "room.json: the world must be a JSON object"},
        {"unknown key", R"({"plane": []})", "field \"plane\" is not a known field"},
        {"planes not an array", R"({"planes": {}})", "field \"planes\" must be an array, got object"},
        {"plane without id", R"({"planes": [{"size": [1, 1]}]})", "field \"planes[0].id\" is missing"},
        {"plane without shape", "{\"planes\": [{" + plane + "}]}", "field \"planes[0].polygon\" is missing"},
        {"short polygon", "{\"planes\": [{" + plane + R"(, "polygon": [[0, 0], [1, 0]]}]})",
         "field \"planes[0].polygon\" must be an array of at least 3"},
        {"clockwise polygon", "{\"planes\": [{" + plane + R"(, "polygon": [[0, 0], [0, 1], [1, 1], [1, 0]]}]})",
         "field \"planes[0].polygon\" must be convex and counter-clockwise"},
        {"bad point", "{\"planes\": [{" + plane + R"(, "polygon": [[0, 0], [1, "x"], [1, 1]]}]})",
         "field \"planes[0].polygon[1]\" must be an array of 2 numbers"},
        {"alignment against normal", "{\"planes\": [{" + plane + R"(, "size": [1, 1], "alignment": "vertical"}]})",
         "field \"planes[0].alignment\" is \"vertical\" but the rotation makes the plane (normal = local +Y) \"horizontalUp\""},
        {"unknown alignment", "{\"planes\": [{" + plane + R"(, "size": [1, 1], "alignment": "up"}]})",
         "field \"planes[0].alignment\" must be \"horizontalUp\", \"horizontalDown\" or \"vertical\", got \"up\""},
        {"repeated id", "{\"planes\": [{" + plane + R"(, "size": [1, 1]}, {)" + plane + R"(, "size": [1, 1]}]})",
         "field \"planes[1].id\" repeats the id \"p\""},
        {"colour out of range", "{\"planes\": [{" + plane + R"(, "size": [1, 1], "color": [2, 0, 0]}]})",
         "field \"planes[0].color\" must be a colour"},
        {"bad rotation", "{\"planes\": [{" + plane + R"(, "size": [1, 1], "rotation": [1, 2]}]})",
         "field \"planes[0].rotation\" must be Euler degrees"},
        {"missing texture file", R"({"pictures": [{"name": "a", "texture": "pictures/none.png", "width": 1}]})",
         "field \"pictures[0].texture\" names "},
        {"texture not an image", R"({"pictures": [{"name": "a", "texture": "pictures/broken.png", "width": 1}]})",
         "which is not a usable image"},
        {"zero width", R"({"pictures": [{"name": "a", "texture": "pictures/wide.png", "width": 0}]})",
         "field \"pictures[0].width\" must be a positive number, got number 0"},
        {"occluder without size", R"({"occluders": [{"name": "b"}]})", "field \"occluders[0].size\" is missing"},
        {"flat occluder", R"({"occluders": [{"name": "b", "size": [1, 0, 1]}]})",
         "field \"occluders[0].size\" must be three positive numbers [width, height, depth], got array"},
        {"repeated occluder", R"({"occluders": [{"name": "b", "size": [1, 1, 1]}, {"name": "b", "size": [1, 1, 1]}]})",
         "field \"occluders[1].name\" repeats the name \"b\""},
        {"occluder texture", R"({"occluders": [{"name": "b", "size": [1, 1, 1], "texture": "pictures/broken.png"}]})",
         "field \"occluders[0].texture\" names "},
        {"plane texture", "{\"planes\": [{" + plane + R"(, "size": [1, 1], "texture": "pictures/none.png"}]})",
         "field \"planes[0].texture\" names "},
        {"sensor size", R"({"sensor": {"imageWidth": 0}})", "field \"sensor.imageWidth\" must be an integer from 1 to 4096"},
        {"sensor range", R"({"sensor": {"nearRange": 2, "farRange": 1}})", "field \"sensor.farRange\" must be greater than nearRange"},
        {"motion out of order", R"({"motion": [{"time": 2}, {"time": 1}]})", "field \"motion[1].time\" must be a number of seconds"},
        {"feature point", R"({"featurePoints": [[0, 0]]})", "field \"featurePoints[0]\" must be an array of 3 numbers"},
        {"number beyond a double", R"({"planes": [{"id": "p", "position": [0, 1e400, 0]}]})",
         "field \"planes[0].position[1]\" must be a number within the range of a double, got 1e400"},
        {"nested too deep", "{\"name\": " + std::string(16000, '[') + std::string(16000, ']') + "}",
         "room.json: nested deeper than 512 levels"},
    };
    // A document that parses by mistake ends the test at once, because there is no error to
    // inspect. A wrong message only records a failure, so one run reports all the wrong texts.
    for (const Case& c : cases) {
        auto world = Parse(c.Text);
        ASSERT_FALSE(world) << c.What;
        EXPECT_NE(world.Error().find(c.Message), std::string::npos) << c.What << ": " << world.Error();
        // Searching backwards from position 0 can match only at index 0, so this checks that the
        // message starts with the document's name.
        EXPECT_EQ(world.Error().rfind("room.json: ", 0), 0u) << c.What << ": " << world.Error();
    }
}

TEST_F(SimulatedWorldTest, LoadNamesTheFileAndReadsPicturesBesideIt) {
    auto missing = xr::SimulatedWorld::Load(dir / "absent.json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("absent.json: cannot be read"), std::string::npos) << missing.Error();

    std::ofstream(dir / "room.json") << R"({"pictures": [{"name": "a", "texture": "pictures/wide.png", "width": 1}]})";
    // The texture path in the document is relative, and it is found because Load resolves it
    // against the folder that holds the JSON file, not the working directory.
    auto world = xr::SimulatedWorld::Load(dir / "room.json");
    ASSERT_TRUE(world) << world.Error();
    // The path is kept as the document wrote it, not as the resolved location.
    EXPECT_EQ(world->Pictures.at(0).TexturePath, "pictures/wide.png");
}

TEST(LivingRoomWorld, SampleLoadsWithDistinctPosters) {
    auto world = xr::SimulatedWorld::Load(fs::path(TESSEL_XR_SOURCE_DIR) / "samples" / "worlds" / "living-room.json");
    ASSERT_TRUE(world) << world.Error();
    ASSERT_NE(world->FindPlane("table"), nullptr);
    EXPECT_EQ(world->FindPlane("wall")->Alignment, xr::PlaneAlignment::Vertical);
    // Fatal on purpose: the loops below index pictures 0 to 2 and compare the pairs (0,1), (0,2)
    // and (1,2).
    ASSERT_EQ(world->Pictures.size(), 3u);
    for (const char* name : {"poster", "flyer"}) EXPECT_NE(world->FindPicture(name), nullptr) << name;
    // Pictures are told apart by their pixels.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
            EXPECT_NE(world->Pictures[i].Texture->GetPixels32(), world->Pictures[j].Texture->GetPixels32());
    EXPECT_FALSE(world->FeaturePoints.empty());
    // Session space starts at the phone: the table and floor lie below it.
    EXPECT_EQ(world->StartPose.Position, glm::vec3(0.f));
    EXPECT_LT(world->FindPlane("table")->Pose.Position.y, 0.f);
}

TEST(XRTypes, TextForms) {
    // Each 64-bit half is padded to 16 upper-case hex digits, so 1 and 0xAB come out at full width
    // with a dash between them.
    EXPECT_EQ((xr::TrackableId{1, 0xAB}).ToString(), "0000000000000001-00000000000000AB");
    EXPECT_FALSE(xr::TrackableId::Invalid().IsValid());
    // Parsing takes upper-case and lower-case digits mixed, while ToString below gives lower case
    // only, so the text does not round-trip letter for letter. The first 16 digits form High.
    const auto guid = xr::Guid::Parse("0123456789ABCDEFfedcba9876543210");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->High, 0x0123456789abcdefull);
    EXPECT_EQ(guid->ToString(), "0123456789abcdeffedcba9876543210");
    // The texts cover a wrong length, a full 32 characters that end in the non-hex letter g, and
    // 33 digits, one too many.
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"})
        EXPECT_FALSE(xr::Guid::Parse(bad)) << bad;
    EXPECT_TRUE(xr::Guid::Parse("00000000000000000000000000000000")->IsEmpty());
}

} // namespace
