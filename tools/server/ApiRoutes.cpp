/*
 * Answers the viewer's JSON API from the database. Register walks a table of endpoints and wraps
 * each handler twice: Guarded checks passport and parameter encoding and catches exceptions, and
 * the fault layer goes around that. A handler validates its parameters, replies with an error and
 * returns at the first bad one, and otherwise builds its reply from database records, picking
 * texts by language and turning stored paths into content URLs. The server context is held by
 * reference throughout, so it must outlive the server.
 */
#include "ApiRoutes.h"

#include <charconv>
#include <ctime>
#include <nlohmann/json.hpp>

#include "Database.h"
#include "Envelope.h"
#include "Passport.h"
#include "Utf8.h"
#include "platform/engine/Log.h"

namespace tessel_server {
namespace {

using nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

// Whole seconds since the epoch, used for both checking and issuing passports.
int64_t Now() { return int64_t(std::time(nullptr)); }

// Replies a bad-parameter error and gives nothing when "lang" is missing or unsupported.
std::optional<std::string> Language(const Request& _request, Response& _response) {
    // An absent parameter reads as an empty string, which is how the message below tells "missing"
    // from "unsupported".
    std::string lang = _request.get_param_value("lang");
    if (IsLanguage(lang)) return lang;
    ReplyError(_response, ReplyCode::BadParameter,
               lang.empty() ? "missing lang" : "unsupported lang \"" + lang + "\" (zh-cn or en)");
    // The error reply is already written at this point, so the caller must return without replying
    // again.
    return std::nullopt;
}

// A text with no entry for the language becomes an empty string; there is no fallback to the other
// language.
std::string Pick(const LocalizedText& _text, const std::string& _lang) {
    auto it = _text.find(_lang);
    return it == _text.end() ? std::string() : it->second;
}

// A project without a build for a platform still gets a record with the same keys, filled from a
// default SeedResource, so the reply keeps its shape. The size is included for project details and
// left out for picture recognition.
ordered_json Resource(const ServerContext& _ctx, const std::optional<SeedResource>& _r, bool _withSize) {
    SeedResource r = _r.value_or(SeedResource{});
    ordered_json record;
    if (_withSize) record["bundle_size"] = r.BundleSize;
    record["hash"] = r.Hash;
    record["json"] = _ctx.ContentUrl(r.Json);
    record["bundle"] = _ctx.ContentUrl(r.Bundle);
    return record;
}

ordered_json Urls(const ServerContext& _ctx, const std::vector<std::string>& _paths) {
    // Created as an array explicitly, so that no paths give [] and not null.
    ordered_json list = ordered_json::array();
    for (const std::string& path : _paths) list.push_back(_ctx.ContentUrl(path));
    return list;
}

// A handler with the caller's passport checked first, then its parameters' encoding. An
// invalid passport and a parameter that is not UTF-8 text are answered here.
using ApiHandler = std::function<void(const Request&, Response&, const Passport::Checked&)>;

// The passport is checked even where the flag is off, because the handler still receives the
// outcome; the flag only decides whether an invalid one is refused.
httplib::Server::Handler Guarded(const ServerContext& _ctx, bool _checksPassport, ApiHandler _handler) {
    return [&_ctx, _checksPassport, handler = std::move(_handler)](const Request& _request, Response& _response) {
        Passport::Checked caller = _ctx.Passports.Check(_request.get_header_value("passport"), Now());
        // Only the Invalid outcome stops the request. Any other goes on to the handler, which
        // tests for Valid where it needs a user.
        if (_checksPassport && caller.Outcome == Passport::State::Invalid) {
            ReplyError(_response, ReplyCode::InvalidPassport, "invalid passport");
            return;
        }
        // Must run before the handler, since handlers quote parameters such as lang and position
        // in their JSON error texts.
        for (const auto& [key, value] : _request.params) {
            if (IsUtf8(key) && IsUtf8(value)) continue;
            // The name is quoted only when it is itself valid text; otherwise the reply would
            // carry the bad bytes.
            ReplyError(_response, ReplyCode::BadParameter,
                       IsUtf8(key) ? "parameter " + key + " is not UTF-8 text" : "a parameter name is not UTF-8 text");
            return;
        }
        try {
            handler(_request, _response, caller);
        } catch (const std::exception& error) {
            // The exception's text goes to the log alone; the client gets a fixed message.
            engine::Log::Error(std::string("tessel-server: ") + _request.path + ": " + error.what());
            ReplyError(_response, ReplyCode::ServerError, "server error");
        }
    };
}

// Signed-in users' language is remembered for the one endpoint that carries none.
void RememberLanguage(const ServerContext& _ctx, const Passport::Checked& _caller, const std::string& _lang) {
    // Handlers call this after their parameters have passed, so a refused request leaves the
    // stored language unchanged.
    if (_caller.Outcome == Passport::State::Valid) _ctx.Db.SetUserLanguage(_caller.UserId, _lang);
}

// Signs in by device alone: the database gives the user record for it, and the new passport
// carries that user's id, nickname and avatar URL.
void Login(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked&) {
    std::string device = _request.get_param_value("device");
    if (device.empty()) return ReplyError(_response, ReplyCode::BadParameter, "missing device");
    UserRecord user = _ctx.Db.SignIn(device, Now());
    // The avatar is asked for without a user, so it is the same call for everyone.
    PassportUser claims{user.UserId, user.Nickname, _ctx.ContentUrl(_ctx.Db.Avatar())};
    Reply(_response, {{"passport", _ctx.Passports.Issue(claims, Now())}});
}

void GetAd(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked& _caller) {
    auto lang = Language(_request, _response);
    if (!lang) return;
    std::string position = _request.get_param_value("position");
    // Checked before the language is remembered and before the ads are read.
    if (position != "camera" && position != "ar_square")
        return ReplyError(_response, ReplyCode::BadParameter,
                          position.empty() ? "missing position" : "unknown position \"" + position + "\"");
    RememberLanguage(_ctx, _caller, *lang);
    ordered_json list = ordered_json::array();
    for (const SeedAd& ad : _ctx.Db.Ads(position)) {
        list.push_back({{"id", ad.Id},
                        {"title", Pick(ad.Title, *lang)},
                        {"data_type", ad.DataType},
                        {"data_id", ad.DataId},
                        {"image", _ctx.ContentUrl(ad.Image)},
                        {"start_time", ad.StartTime},
                        {"end_time", ad.EndTime}});
    }
    Reply(_response, {{"list", list}});
}

void ProjectList(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked& _caller) {
    auto lang = Language(_request, _response);
    if (!lang) return;
    RememberLanguage(_ctx, _caller, *lang);
    ordered_json list = ordered_json::array();
    // Entries keep the order in which the database returns them.
    for (const SeedProject& p : _ctx.Db.Projects()) {
        list.push_back({{"operate_id", p.OperateId},
                        {"title", Pick(p.Title, *lang)},
                        {"list_summary", Pick(p.ListSummary, *lang)},
                        {"view_num", p.ViewNum},
                        {"list_image", _ctx.ContentUrl(p.ListImage)},
                        {"project_id", p.ProjectId}});
    }
    Reply(_response, {{"list", list}});
}

// Finds a project by number and replies with its texts in one language and the resources of both
// platforms.
void ProjectDetail(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked& _caller) {
    std::string text = _request.get_param_value("operate_id");
    int operateId = 0;
    // Parses without skipping spaces or accepting a plus sign. The end must also reach the end of
    // the text: "12" passes, "12a" stops at the "a" and is refused, and a number too large for an
    // int sets the error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), operateId);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return ReplyError(_response, ReplyCode::BadParameter, text.empty() ? "missing operate_id" : "operate_id is not a number");

    // The viewer sends no language here: an explicit "lang" wins, then the signed-in user's
    // last language, then Chinese.
    std::string lang = "zh-cn";
    // Tests presence, not content: "lang=" with nothing after it is answered as missing and does
    // not fall back.
    if (_request.has_param("lang")) {
        auto asked = Language(_request, _response);
        if (!asked) return;
        lang = *asked;
    } else if (_caller.Outcome == Passport::State::Valid) {
        auto user = _ctx.Db.User(_caller.UserId);
        // The record may be absent or hold no supported language; in both cases the default stays.
        if (user && IsLanguage(user->Lang)) lang = user->Lang;
    }

    auto project = _ctx.Db.ProjectByOperateId(operateId);
    if (!project) return ReplyError(_response, ReplyCode::NotFound, "no project with operate_id " + text);
    const SeedProject& p = *project;
    Reply(_response, {{"operate_id", p.OperateId},
                 {"title", Pick(p.Title, lang)},
                 {"project_name", p.ProjectName},
                 {"detail_video", _ctx.ContentUrl(p.DetailVideo)},
                 {"detail_images", Urls(_ctx, p.DetailImages)},
                 {"detail_content", Pick(p.DetailContent, lang)},
                 {"recognize_images", Urls(_ctx, p.RecognizeImages)},
                 {"view_num", p.ViewNum},
                 {"project_id", p.ProjectId},
                 {"android_resource", Resource(_ctx, p.Android, true)},
                 {"ios_resource", Resource(_ctx, p.Ios, true)}});
}

void Version(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked& _caller) {
    std::string platform = _request.get_param_value("platform");
    // The names are case-sensitive: "android" is refused.
    if (platform != "Android" && platform != "iOS")
        return ReplyError(_response, ReplyCode::BadParameter,
                          platform.empty() ? "missing platform" : "unknown platform \"" + platform + "\" (Android or iOS)");
    auto lang = Language(_request, _response);
    if (!lang) return;
    RememberLanguage(_ctx, _caller, *lang);
    // The lookup depends on the platform only; the language just selects the title and content.
    auto v = _ctx.Db.LatestVersion(platform);
    if (!v) {
        // No published build: build 0 means "no update" to the viewer.
        Reply(_response, {{"title", ""}, {"build", 0}, {"type", 0}, {"content", ""}, {"version", ""}});
        return;
    }
    Reply(_response, {{"title", Pick(v->Title, *lang)},
                 {"build", v->Build},
                 {"type", v->Type},
                 {"content", Pick(v->Content, *lang)},
                 {"version", v->Version}});
}

// Maps the title of a recognised picture to its project. A score may be left out, but if sent it
// must be a number; the lookup uses the title alone.
void RecognizeProject(const ServerContext& _ctx, const Request& _request, Response& _response, const Passport::Checked&) {
    std::string title = _request.get_param_value("title");
    if (title.empty()) return ReplyError(_response, ReplyCode::BadParameter, "missing title");
    if (_request.has_param("score")) {
        std::string score = _request.get_param_value("score");
        char* end = nullptr;
        std::strtod(score.c_str(), &end);
        // Requires the whole text to be consumed: "0.87" passes, "0.8x" stops at the "x". The
        // empty case needs its own test, because there the end pointer equals the end of the text
        // and would pass.
        if (score.empty() || end != score.c_str() + score.size())
            return ReplyError(_response, ReplyCode::BadParameter, "score is not a number");
    }
    auto project = _ctx.Db.ProjectForPicture(title);
    // Has its own reply code, so the viewer can tell an unmatched picture from the NotFound of a
    // project lookup.
    if (!project) return ReplyError(_response, ReplyCode::NoProjectForPicture, "no project for this picture");
    Reply(_response, {{"project",
                  {{"project_id", project->ProjectId},
                   {"project_name", project->ProjectName},
                   {"android_resource", Resource(_ctx, project->Android, false)},
                   {"ios_resource", Resource(_ctx, project->Ios, false)}}}});
}

// One row of the routing table. Plain pointers keep it a constant that needs no set-up at start.
struct Endpoint {
    const char* Method;
    const char* Path;
    bool ChecksPassport;  // sign-in must work with a stale token, so it does not check
    void (*Handle)(const ServerContext&, const Request&, Response&, const Passport::Checked&);
};

// A new endpoint needs only a handler with this signature and a row here; Register does the rest.
constexpr Endpoint kEndpoints[] = {
    {"POST", "/api/login", false, Login},
    {"GET", "/api/getAd", true, GetAd},
    {"GET", "/api/projectList", true, ProjectList},
    {"GET", "/api/getProjectDetail", true, ProjectDetail},
    {"GET", "/api/version", true, Version},
    {"POST", "/api/recognizeProject", true, RecognizeProject},
};

} // namespace

void ApiRoutes::Register(httplib::Server& _server, const ServerContext& _context, Faults& _faults) {
    for (const Endpoint& endpoint : kEndpoints) {
        // The fault layer is outermost, so it also encloses the passport and encoding checks. The
        // lambda copies the function pointer and supplies the context that Guarded's handler type
        // does not pass.
        auto handler = _faults.Wrap(Guarded(_context, endpoint.ChecksPassport, [&_context, handle = endpoint.Handle](
                                                          const Request& _request, Response& _response, const Passport::Checked& _c) {
            handle(_context, _request, _response, _c);
        }));
        std::string pattern = _faults.Route(endpoint.Path);
        // Compared as a string_view because == on two char pointers would compare addresses. Any
        // method other than POST is registered as GET.
        if (std::string_view(endpoint.Method) == "POST") _server.Post(pattern, std::move(handler));
        else _server.Get(pattern, std::move(handler));
    }
}

} // namespace tessel_server
