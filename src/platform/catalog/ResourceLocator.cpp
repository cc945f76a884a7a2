/*
 * Turns a catalog document and its location into fixed package addresses and answers key and
 * package lookups over them. Create settles the identity first, then the trust decision, then the
 * package addresses, and stops at the first address it cannot accept. The trust rule and URL
 * resolution share the scheme and dot-segment helpers. Lookups scan the stored lists in order, and
 * the closure methods walk dependencies depth first. Returned pointers and references lead into
 * the locator, so they are valid only while it lives.
 */
#include "platform/catalog/ResourceLocator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/engine/Errors.h"
#include "platform/settings/Settings.h"

namespace catalog {

namespace {

// The cast matters because std::tolower is undefined for negative values, which a plain char
// holding a UTF-8 byte can be.
std::string Lower(std::string_view _text) {
    std::string out(_text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The scheme of an absolute reference ("https"), or empty.
std::string SchemeOf(std::string_view _reference) {
    // Stops at the first character a scheme cannot hold, so "packs/a:b" has no scheme: the slash
    // comes before the colon.
    for (size_t i = 0; i < _reference.size(); ++i) {
        char c = _reference[i];
        if (c == ':') return i > 0 ? Lower(_reference.substr(0, i)) : std::string();
        bool ok = std::isalpha(static_cast<unsigned char>(c)) || (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    return {};
}

// Rebuilds the path from its segments, with ".." dropping the last one kept: "/a/b/../c" gives
// "/a/c". A ".." at the root is ignored, and the result starts with a slash even for empty input.
std::string RemoveDotSegments(std::string_view _path) {
    std::vector<std::string> parts;
    size_t start = 0;
    bool trailingSlash = false;
    // The bound includes size() so that the empty segment after a final slash is visited and "/a/"
    // keeps its slash.
    while (start <= _path.size()) {
        size_t end = _path.find('/', start);
        if (end == std::string_view::npos) end = _path.size();
        std::string_view part = _path.substr(start, end - start);
        // Only the last segment's value survives the loop: a path ending in a dot segment names a
        // folder, so "/a/b/.." becomes "/a/".
        trailingSlash = (part == "." || part == "..");
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (part != "." && !(part.empty() && start == 0)) {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    if (trailingSlash || out.empty()) out += "/";
    return out;
}

int HexValue(char _c) {
    if (_c >= '0' && _c <= '9') return _c - '0';
    if (_c >= 'a' && _c <= 'f') return _c - 'a' + 10;
    if (_c >= 'A' && _c <= 'F') return _c - 'A' + 10;
    return -1;
}

bool IsUnreserved(unsigned char _c) {
    return std::isalnum(_c) || _c == '-' || _c == '.' || _c == '_' || _c == '~';
}

// The path as a server reads it (RFC 3986 6.2.2): escapes of unreserved characters decoded
// ("%2e" is "."), other escapes in upper case, dot segments removed. Empty when the path
// hides a separator ("%2F", "%5C", a backslash) that a server might split on after the check.
std::string NormalisedPath(std::string_view _path) {
    std::string decoded;
    for (size_t i = 0; i < _path.size(); ++i) {
        const char c = _path[i];
        if (c == '\\') return {};
        if (c != '%') {
            decoded += c;
            continue;
        }
        // Both digits must lie inside the path. For "%4" at the end high is -1, and low is then
        // not read from beyond the end.
        const int high = i + 2 < _path.size() ? HexValue(_path[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(_path[i + 2]) : -1;
        if (low < 0) return {};  // a stray '%': not a valid address
        // For "%2e" the digits are 2 and 14, so the value is 2 * 16 + 14 = 46, a dot.
        const auto value = static_cast<unsigned char>(high * 16 + low);
        if (value == '/' || value == '\\') return {};
        if (IsUnreserved(value)) {
            decoded += static_cast<char>(value);
        } else {
            decoded += '%';
            decoded += static_cast<char>(std::toupper(static_cast<unsigned char>(_path[i + 1])));
            decoded += static_cast<char>(std::toupper(static_cast<unsigned char>(_path[i + 2])));
        }
        i += 2;
    }
    // Has to follow the decoding, since "%2e%2e" is a dot segment only once decoded.
    return RemoveDotSegments(decoded);
}

} // namespace

bool IsHttpUrl(std::string_view _address) {
    std::string scheme = SchemeOf(_address);
    return (scheme == "http" || scheme == "https") && _address.substr(scheme.size()).starts_with("://");
}

std::string ResourceLocator::ResolveUrl(std::string_view _base, std::string_view _reference) {
    if (!SchemeOf(_reference).empty()) return std::string(_reference);
    std::string scheme = SchemeOf(_base);
    std::string_view rest = _base.substr(scheme.size() + 3);  // after "scheme://"
    size_t pathStart = rest.find_first_of("/?#");
    std::string authority(rest.substr(0, pathStart));
    std::string basePath = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    basePath = basePath.substr(0, basePath.find_first_of("?#"));
    if (basePath.empty()) basePath = "/";
    if (_reference.starts_with("//")) return scheme + ":" + std::string(_reference);

    std::string_view reference = _reference;
    // The query and fragment are set aside so that dots and slashes in them are not treated as
    // path segments.
    std::string suffix;
    if (size_t cut = reference.find_first_of("?#"); cut != std::string_view::npos) {
        suffix = std::string(reference.substr(cut));
        reference = reference.substr(0, cut);
    }
    std::string path;
    if (reference.empty())
        path = basePath;
    else if (reference.front() == '/')
        path = std::string(reference);
    else
        path = basePath.substr(0, basePath.rfind('/') + 1) + std::string(reference);
    return scheme + "://" + authority + RemoveDotSegments(path) + suffix;
}

bool ResourceLocator::IsTrustedSource(std::string_view _location, bool _isLocal) {
    const settings::Settings& current = settings::Settings::Current();
    if (_isLocal) return current.GetBool("AllowLocalContent", false);
    std::string base = current.Get("ContentBaseUrl");
    if (base.empty() || SchemeOf(base) != "https" || SchemeOf(_location) != "https") return false;
    // Scheme and host compare without case; the path exactly, on a segment boundary.
    // Both sides are compared as a server reads them: "/content/%2e%2e/x" is "/x".
    auto split = [](std::string_view _url) {
        std::string_view rest = _url.substr(std::string_view("https://").size());
        size_t slash = rest.find_first_of("/?#");
        // The origin is all text before the path, port included, so "h:443" and "h" count as
        // different.
        std::string origin = Lower(rest.substr(0, slash));
        std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        path = path.substr(0, path.find_first_of("?#"));
        return std::pair(origin, NormalisedPath(path.empty() ? std::string_view("/") : path));
    };
    auto [baseOrigin, basePath] = split(base);
    auto [origin, path] = split(_location);
    // NormalisedPath returns an empty path for one it refuses, so an empty path on either side
    // gives false.
    if (origin != baseOrigin || path.empty() || basePath.empty()) return false;
    // Without the added slash, base "/content" would also match "/content-old/x".
    if (!basePath.ends_with('/')) basePath += '/';
    return path.starts_with(basePath);
}

engine::Result<std::shared_ptr<ResourceLocator>> ResourceLocator::Create(std::string _location, CatalogDocument _document) {
    using R = engine::Result<std::shared_ptr<ResourceLocator>>;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<ResourceLocator> locator(new ResourceLocator());
    locator->local = !IsHttpUrl(_location);
    if (locator->local) {
        std::string path = _location;
        if (Lower(path.substr(0, 7)) == "file://") path = path.substr(7);
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        // If the absolute form cannot be found, the path as given is normalised, so id is set
        // either way.
        locator->id = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
    } else {
        locator->id = std::move(_location);
    }
    // Needs both id and local, so it comes after them.
    locator->trusted = IsTrustedSource(locator->id, locator->local);
    // Moved in before the loop because each PackageLocation points into this document's Packages.
    // Changing that list later would leave the pointers dangling.
    locator->document = std::move(_document);

    const std::string prefix = "catalog '" + locator->id + "': ";
    for (size_t i = 0; i < locator->document.Packages.size(); ++i) {
        const PackageEntry& entry = locator->document.Packages[i];
        const std::string where = prefix + "packages[" + std::to_string(i) + "] '" + entry.Name + "': ";
        PackageLocation location;
        location.Entry = &entry;
        std::string scheme = SchemeOf(entry.Url);
        if (IsHttpUrl(entry.Url)) {
            location.Address = entry.Url;
        } else if (locator->local) {
            if (!scheme.empty() && scheme != "file")
                return R::Failure(where + "url '" + entry.Url + "' is not an http, https or local address");
            std::filesystem::path path = scheme == "file" ? std::filesystem::path(entry.Url.substr(7)) : std::filesystem::path(entry.Url);
            // A relative url starts at the catalog's folder: "packs/a.zip" in "/data/catalog.json"
            // becomes "/data/packs/a.zip".
            if (path.is_relative()) path = std::filesystem::path(locator->id).parent_path() / path;
            location.Address = path.lexically_normal().string();
            location.IsLocal = true;
        } else {
            if (!scheme.empty())
                return R::Failure(where + "url '" + entry.Url + "' is not an http or https address");
            // The id is known to be an http(s) URL here, as ResolveUrl requires of its base.
            location.Address = ResolveUrl(locator->id, entry.Url);
        }
        locator->packages.push_back(std::move(location));
    }
    return R::Success(std::move(locator));
}

bool ResourceLocator::Locate(std::string_view _key, std::string_view _type) const {
    for (const auto& asset : document.Assets)
        if (asset.Key == _key && (_type.empty() || asset.Type == _type)) return true;
    return false;
}

const AssetEntry* ResourceLocator::Find(std::string_view _key, std::string_view _type) const {
    return document.FindAsset(_key, _type);
}

std::vector<const AssetEntry*> ResourceLocator::FindAll(std::string_view _key) const {
    std::vector<const AssetEntry*> out;
    for (const auto& asset : document.Assets)
        if (asset.Key == _key) out.push_back(&asset);
    return out;
}

// The linear search keeps keys in order of first appearance, at a cost that grows with the square
// of the catalog's size.
std::vector<std::string> ResourceLocator::Keys() const {
    std::vector<std::string> keys;
    for (const auto& asset : document.Assets)
        if (std::find(keys.begin(), keys.end(), asset.Key) == keys.end()) keys.push_back(asset.Key);
    return keys;
}

// Throws PreconditionError for an unknown name, so a dependency or asset that names a missing
// package surfaces here during a closure walk.
const PackageLocation& ResourceLocator::GetPackage(std::string_view _name) const {
    for (const auto& package : packages)
        if (package.Entry->Name == _name) return package;
    throw engine::PreconditionError("catalog::ResourceLocator::GetPackage: catalog '" + id + "' has no package '" +
                                    std::string(_name) + "'");
}

// Adds a package after its dependencies. If A needs B and C, and B needs C, the order is C, B, A.
// _out holds finished packages and _visiting those still open on the current path; in a cycle A,
// B, A the second A returns at once, giving B, A.
void ResourceLocator::AddClosure(std::string_view _package, std::vector<const PackageLocation*>& _out,
                                 std::vector<std::string>& _visiting) const {
    const PackageLocation& package = GetPackage(_package);
    if (std::find(_out.begin(), _out.end(), &package) != _out.end()) return;
    if (std::find(_visiting.begin(), _visiting.end(), _package) != _visiting.end()) return;  // a cycle: each once
    _visiting.emplace_back(_package);
    for (const auto& dependency : package.Entry->Dependencies) AddClosure(dependency, _out, _visiting);
    _visiting.pop_back();
    _out.push_back(&package);
}

std::vector<const PackageLocation*> ResourceLocator::PackageClosure(std::string_view _package) const {
    std::vector<const PackageLocation*> out;
    std::vector<std::string> visiting;
    AddClosure(_package, out, visiting);
    return out;
}

std::vector<const PackageLocation*> ResourceLocator::PackagesFor(std::string_view _key) const {
    std::vector<const PackageLocation*> out;
    std::vector<std::string> visiting;
    // The shared out list keeps a package needed by several assets from being added twice.
    for (const AssetEntry* asset : FindAll(_key)) AddClosure(asset->Package, out, visiting);
    return out;
}

} // namespace catalog
