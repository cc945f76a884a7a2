#pragma once
// catalog::ResourceLocator: one registered content catalog — its document, where it came
// from, and the answers to "which asset and which packages does this key need". The catalog
// system keeps its locators in registration order and asks them in that order.
//
// Package addresses: a package `url` is resolved against the catalog's own location — an
// http(s) URL for a downloaded catalog (relative references as in RFC 3986; file:// and
// other schemes are refused), a folder for a local catalog (relative paths, absolute paths,
// file:// URLs, and http(s) URLs for packages fetched from a server).
// Trust: a locator is trusted when its catalog came over HTTPS from below the ContentBaseUrl
// setting, or is local while the AllowLocalContent setting is true; decided when the catalog
// is loaded. Assets of trusted catalogs report IsTrustedCode().
// Immutable once made; read on the main thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/CatalogDocument.h"
#include "platform/engine/Result.h"

namespace catalog {

// A package of a catalog with its address resolved.
struct PackageLocation {
    const PackageEntry* Entry = nullptr;
    std::string Address;   // absolute http(s) URL, or absolute local path
    bool IsLocal = false;
};

class ResourceLocator {
public:
    // _location: an http(s) URL or a local file path (made absolute). Fails naming the
    // catalog and the entry when a package address cannot be resolved.
    static engine::Result<std::shared_ptr<ResourceLocator>> Create(std::string _location, CatalogDocument _document);

    // What the catalog was loaded from; also the locator's identity.
    const std::string& GetId() const { return id; }
    bool IsLocal() const { return local; }
    bool IsTrusted() const { return trusted; }
    const CatalogDocument& GetDocument() const { return document; }

    // True when the catalog has _key (of _type; of any type when _type is empty).
    bool Locate(std::string_view _key, std::string_view _type = {}) const;
    const AssetEntry* Find(std::string_view _key, std::string_view _type) const;
    std::vector<const AssetEntry*> FindAll(std::string_view _key) const;
    std::vector<std::string> Keys() const;  // each key once, in catalog order

    const PackageLocation& GetPackage(std::string_view _name) const;  // precondition: a package of this catalog
    // The packages _key needs (its assets' packages of every type, with their dependencies),
    // dependencies before dependants, each once.
    std::vector<const PackageLocation*> PackagesFor(std::string_view _key) const;
    // _package and its dependencies, dependencies first.
    std::vector<const PackageLocation*> PackageClosure(std::string_view _package) const;

    // Trust rule (see above), public for the loaders of single packages and for tests.
    static bool IsTrustedSource(std::string_view _location, bool _isLocal);
    // Resolves a reference against an http(s) base URL (RFC 3986, without query merging).
    static std::string ResolveUrl(std::string_view _base, std::string_view _reference);

    ResourceLocator(const ResourceLocator&) = delete;
    ResourceLocator& operator=(const ResourceLocator&) = delete;

private:
    ResourceLocator() = default;
    void AddClosure(std::string_view _package, std::vector<const PackageLocation*>& _out,
                    std::vector<std::string>& _visiting) const;

    std::string id;
    bool local = false;
    bool trusted = false;
    CatalogDocument document;
    std::vector<PackageLocation> packages;  // parallel to document.Packages
};

// True for "http://..." and "https://..." (scheme case-insensitive).
bool IsHttpUrl(std::string_view _address);

} // namespace catalog
