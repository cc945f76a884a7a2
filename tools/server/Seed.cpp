/*
 * Reads the server's seed from JSON into SeedData and refuses the whole seed at the first problem.
 * Load hands the file's text to Parse, which checks the syntax and lets ParseRoot walk the lists.
 * Projects come first, because ads refer to their operate ids and pictures to their names. The
 * helpers report a problem by throwing SeedFailure with the entry's name in it, and Parse turns
 * that into a failed Result that starts with the source.
 */
#include "Seed.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/json/detail/FieldError.h"

namespace tessel_server {

// The match is exact, case included, against the same list that Entry::Localized demands texts
// for.
bool IsLanguage(std::string_view _lang) {
    for (const char* lang : kLanguages)
        if (_lang == lang) return true;
    return false;
}

namespace {

using nlohmann::json;

// Carries a problem from any depth up to SeedData::Parse, which catches it.
struct SeedFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One object of the seed and the name it is reported under.
class Entry {
public:
    // Checking for an object here lets the other methods look up keys without testing the type
    // again.
    Entry(const json& _value, std::string _name) : value(_value), name(std::move(_name)) {
        if (!value.is_object()) Fail("is not an object");
    }

    [[noreturn]] void Fail(const std::string& _problem) const { throw SeedFailure(name + ": " + _problem); }
    const std::string& Name() const { return name; }
    // A null counts as missing, so "hash": null is the same as leaving the key out.
    bool Has(const char* _key) const { return value.contains(_key) && !value.at(_key).is_null(); }
    const json& At(const char* _key) const {
        if (!Has(_key)) Fail(std::string("missing \"") + _key + "\"");
        return value.at(_key);
    }

    // An optional key that is absent gives an empty text, but one that is present must still be a
    // string.
    std::string String(const char* _key, bool _required = true, bool _nonEmpty = false) const {
        if (!_required && !Has(_key)) return {};
        const json& v = At(_key);
        if (!v.is_string()) Fail(std::string("\"") + _key + "\" is not a string");
        std::string text = v.get<std::string>();
        if (_nonEmpty && text.empty()) Fail(std::string("\"") + _key + "\" is empty");
        return text;
    }

    // The default stands in for an absent or null key and is not checked against the range. A
    // number written as 3.0 is refused, as it is not stored as an integer.
    int64_t Integer(const char* _key, int64_t _min, int64_t _max, std::optional<int64_t> _default = {}) const {
        if (_default && !Has(_key)) return *_default;
        const json& v = At(_key);
        if (!v.is_number_integer()) Fail(std::string("\"") + _key + "\" is not an integer");
        // Values above the int64_t maximum would turn negative in the conversion:
        // 18446744073709551615 would read as -1. They are clamped to that maximum instead, which
        // exceeds each _max passed in this file, so the range check refuses them.
        int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                        ? std::numeric_limits<int64_t>::max()
                        : v.get<int64_t>();
        if (n < _min || n > _max)
            Fail(std::string("\"") + _key + "\" must be from " + std::to_string(_min) + " to " + std::to_string(_max));
        return n;
    }

    // An absent list is an empty one, while one wrong element refuses the seed.
    std::vector<std::string> Strings(const char* _key) const {
        std::vector<std::string> list;
        if (!Has(_key)) return list;
        const json& v = At(_key);
        if (!v.is_array()) Fail(std::string("\"") + _key + "\" is not a list");
        for (const json& item : v) {
            if (!item.is_string()) Fail(std::string("\"") + _key + "\" holds a value that is not a string");
            list.push_back(item.get<std::string>());
        }
        return list;
    }

    // Every language in kLanguages must be there, though its text may be empty. Keys for other
    // languages are ignored.
    LocalizedText Localized(const char* _key) const {
        const json& v = At(_key);
        if (!v.is_object()) Fail(std::string("\"") + _key + "\" is not an object of texts by language");
        LocalizedText texts;
        for (const char* lang : kLanguages) {
            if (!v.contains(lang)) Fail(std::string("\"") + _key + "\" lacks \"" + lang + "\"");
            if (!v.at(lang).is_string()) Fail(std::string("\"") + _key + "\" has a \"" + lang + "\" that is not a string");
            texts[lang] = v.at(lang).get<std::string>();
        }
        return texts;
    }

private:
    // A reference, not a copy: the parsed JSON must outlive the Entry.
    const json& value;
    std::string name;
};

// Returns a reference into _root, or to a static empty array when an optional list is absent, so
// callers can loop without a special case. Unlike in Entry, a null is not taken as absent here but
// refused as not a list.
const json& List(const json& _root, const char* _key, bool _required) {
    static const json empty = json::array();
    if (!_root.contains(_key)) {
        if (_required) throw SeedFailure(std::string("missing \"") + _key + "\"");
        return empty;
    }
    const json& v = _root.at(_key);
    if (!v.is_array()) throw SeedFailure(std::string("\"") + _key + "\" is not a list");
    return v;
}

// Makes an entry easier to find in messages, as in "ads[2] (id 7)". It runs before Entry has
// checked the value, so it must accept any JSON and gives an empty text when there is nothing to
// show.
std::string Label(const json& _item, const char* _key) {
    if (_item.is_object() && _item.contains(_key)) {
        const json& v = _item.at(_key);
        if (v.is_string()) return " (" + v.get<std::string>() + ")";
        if (v.is_number_integer()) return " (" + std::string(_key) + " " + std::to_string(v.get<int64_t>()) + ")";
    }
    return {};
}

// Numbers are read as int64_t and then cast to int; this upper bound keeps the cast from changing
// them.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

SeedResource ParseResource(const Entry& _owner, const json& _value, const std::string& _platform) {
    // The owner's name is carried along, so a message reads like: projects[0] (NAME):
    // resources.ios: missing "json".
    Entry entry(_value, _owner.Name() + ": resources." + _platform);
    SeedResource resource;
    resource.Json = entry.String("json", true, true);
    resource.Bundle = entry.String("bundle", false);
    resource.Hash = entry.String("hash", false);
    resource.BundleSize = entry.String("bundle_size", false);
    return resource;
}

// The fields are checked in the order they are read, which decides the problem reported when there
// are several.
SeedProject ParseProject(const json& _item, size_t _index) {
    Entry entry(_item, "projects[" + std::to_string(_index) + "]" + Label(_item, "project_name"));
    SeedProject p;
    p.ProjectId = int(entry.Integer("project_id", 1, kIntMax));
    p.OperateId = int(entry.Integer("operate_id", 1, kIntMax));
    p.ProjectName = entry.String("project_name", true, true);
    p.ViewNum = int(entry.Integer("view_num", 0, kIntMax, 0));
    p.Title = entry.Localized("title");
    p.ListSummary = entry.Localized("list_summary");
    p.DetailContent = entry.Localized("detail_content");
    p.ListImage = entry.String("list_image", false);
    p.DetailVideo = entry.String("detail_video", false);
    p.DetailImages = entry.Strings("detail_images");
    p.RecognizeImages = entry.Strings("recognize_images");
    if (entry.Has("resources")) {
        const json& resources = entry.At("resources");
        if (!resources.is_object()) entry.Fail("\"resources\" is not an object");
        for (const auto& [platform, value] : resources.items()) {
            // The keys are lower case here, while the versions list spells its platforms "Android"
            // and "iOS".
            if (platform == "android") p.Android = ParseResource(entry, value, platform);
            else if (platform == "ios") p.Ios = ParseResource(entry, value, platform);
            else entry.Fail("\"resources\" names the unknown platform \"" + platform + "\" (android or ios)");
        }
    }
    return p;
}

// _operateIds must already hold the ids of all projects, or a valid "operate" ad would be refused.
SeedAd ParseAd(const json& _item, size_t _index, const std::set<int>& _operateIds) {
    Entry entry(_item, "ads[" + std::to_string(_index) + "]" + Label(_item, "id"));
    SeedAd ad;
    ad.Id = int(entry.Integer("id", 1, kIntMax));
    ad.Position = entry.String("position");
    if (ad.Position != "camera" && ad.Position != "ar_square")
        entry.Fail("\"position\" must be \"camera\" or \"ar_square\", not \"" + ad.Position + "\"");
    ad.Title = entry.Localized("title");
    ad.DataType = entry.String("data_type");
    // Only a "none" ad may leave the key out. This runs before the type itself is checked, so an
    // ad with an unknown type and no data_id is reported for the missing data_id.
    ad.DataId = entry.String("data_id", ad.DataType != "none");
    ad.Image = entry.String("image", false);
    ad.StartTime = entry.String("start_time", false);
    ad.EndTime = entry.String("end_time", false);
    if (ad.DataType == "operate") {
        int operateId = 0;
        try {
            size_t used = 0;
            // stoi stops at the first character that is not a digit: "12ab" gives 12 with 2 of 4
            // characters used, and the next line sets it back to 0. Text without a number, or one
            // too large, throws and leaves 0 as well. Operate ids start at 1, so 0 is never found
            // and each of these cases ends in the same message.
            operateId = std::stoi(ad.DataId, &used);
            if (used != ad.DataId.size()) operateId = 0;
        } catch (const std::exception&) {
        }
        if (!_operateIds.count(operateId))
            entry.Fail("\"data_id\" \"" + ad.DataId + "\" is not the operate_id of a project");
    } else if (ad.DataType == "h5") {
        if (ad.DataId.empty()) entry.Fail("\"data_id\" is empty: an h5 item needs a web address");
    } else if (ad.DataType != "none") {
        entry.Fail("\"data_type\" must be \"operate\", \"h5\" or \"none\", not \"" + ad.DataType + "\"");
    }
    return ad;
}

SeedVersion ParseVersion(const json& _item, size_t _index) {
    Entry entry(_item, "versions[" + std::to_string(_index) + "]" + Label(_item, "platform"));
    SeedVersion v;
    v.Platform = entry.String("platform");
    if (v.Platform != "Android" && v.Platform != "iOS")
        entry.Fail("\"platform\" must be \"Android\" or \"iOS\", not \"" + v.Platform + "\"");
    v.Build = int(entry.Integer("build", 1, kIntMax));
    v.Version = entry.String("version", true, true);
    // The range is that of uint32_t, so the cast keeps the value.
    v.Type = uint32_t(entry.Integer("type", 0, std::numeric_limits<uint32_t>::max()));
    v.Title = entry.Localized("title");
    v.Content = entry.Localized("content");
    return v;
}

SeedData ParseRoot(const json& _root) {
    if (!_root.is_object()) throw SeedFailure("the seed is not a JSON object");
    // A missing "format" reads as an empty text and fails the same comparison.
    if (_root.value("format", std::string()) != "tessel-server-seed")
        throw SeedFailure("\"format\" must be \"tessel-server-seed\"");
    if (!_root.contains("version") || !_root.at("version").is_number_integer() || _root.at("version").get<int>() != 1)
        throw SeedFailure("\"version\" must be 1");

    SeedData seed;
    if (_root.contains("avatar")) {
        if (!_root.at("avatar").is_string()) throw SeedFailure("\"avatar\" is not a string");
        seed.Avatar = _root.at("avatar").get<std::string>();
    }

    // These sets find duplicates, and the last two also serve as lookup tables for the ads and
    // pictures further down.
    std::set<int> projectIds, operateIds;
    std::set<std::string> projectNames;
    const json& projects = List(_root, "projects", true);
    for (size_t i = 0; i < projects.size(); ++i) {
        SeedProject p = ParseProject(projects[i], i);
        // Built while p is still whole, since p is moved into the seed at the end of the loop.
        std::string name = "projects[" + std::to_string(i) + "] (" + p.ProjectName + "): ";
        if (!projectIds.insert(p.ProjectId).second)
            throw SeedFailure(name + "project_id " + std::to_string(p.ProjectId) + " is used twice");
        if (!operateIds.insert(p.OperateId).second)
            throw SeedFailure(name + "operate_id " + std::to_string(p.OperateId) + " is used twice");
        if (!projectNames.insert(p.ProjectName).second)
            throw SeedFailure(name + "project_name \"" + p.ProjectName + "\" is used twice");
        seed.Projects.push_back(std::move(p));
    }

    std::set<int> adIds;
    const json& ads = List(_root, "ads", false);
    for (size_t i = 0; i < ads.size(); ++i) {
        SeedAd ad = ParseAd(ads[i], i, operateIds);
        if (!adIds.insert(ad.Id).second)
            throw SeedFailure("ads[" + std::to_string(i) + "] (id " + std::to_string(ad.Id) + "): the id is used twice");
        seed.Ads.push_back(std::move(ad));
    }

    // The key is the pair, so Android and iOS may both list build 5, but neither may list it
    // twice.
    std::set<std::pair<std::string, int>> builds;
    const json& versions = List(_root, "versions", false);
    for (size_t i = 0; i < versions.size(); ++i) {
        SeedVersion v = ParseVersion(versions[i], i);
        if (!builds.insert({v.Platform, v.Build}).second)
            throw SeedFailure("versions[" + std::to_string(i) + "] (" + v.Platform + "): build " +
                              std::to_string(v.Build) + " is listed twice");
        seed.Versions.push_back(std::move(v));
    }

    std::set<std::string> pictureNames;
    const json& pictures = List(_root, "pictures", false);
    for (size_t i = 0; i < pictures.size(); ++i) {
        Entry entry(pictures[i], "pictures[" + std::to_string(i) + "]" + Label(pictures[i], "name"));
        SeedPicture picture{entry.String("name", true, true), entry.String("project", true, true)};
        // A picture refers to its project by project_name, not by id. Several pictures may share
        // one project, but a picture name can be bound only once.
        if (!projectNames.count(picture.Project))
            entry.Fail("\"project\" \"" + picture.Project + "\" names no project");
        if (!pictureNames.insert(picture.Name).second) entry.Fail("the name is bound twice");
        seed.Pictures.push_back(std::move(picture));
    }
    return seed;
}

} // namespace

// root lives until ParseRoot returns, which the references held by the entries need. The SeedData
// holds copies and does not depend on it afterwards.
engine::Result<SeedData> SeedData::Parse(std::string_view _text, std::string_view _source) {
    json root;
    // The leading :: is needed because plain json means nlohmann's type here. A value returned is
    // the reason for refusal; otherwise root has been filled.
    if (const auto refused = ::json::detail::ParseStrict(_text, root))
        return engine::Result<SeedData>::Failure(std::string(_source) + ": " + *refused);
    try {
        return engine::Result<SeedData>::Success(ParseRoot(root));
    } catch (const SeedFailure& failure) {
        return engine::Result<SeedData>::Failure(std::string(_source) + ": " + failure.what());
    }
}

// The path doubles as the source name, so messages about the content begin with it too.
engine::Result<SeedData> SeedData::Load(const std::string& _path) {
    std::ifstream file(_path, std::ios::binary);
    if (!file) return engine::Result<SeedData>::Failure(_path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), _path);
}

} // namespace tessel_server
