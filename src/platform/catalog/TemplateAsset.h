#pragma once
// catalog::TemplateAsset ("template"): an object template (docs/formats.md) loaded from a
// package. Its asset references (engine::AssetKey fields) are catalog keys or paths inside
// the same package; CatalogSystem::ResolveReference turns one into a location.
// Instantiate through CatalogSystem::InstantiateAsync to have the instance keep the template
// loaded; GetTemplate().Instantiate() makes an instance that the catalog does not track.
#include <memory>

#include "platform/catalog/Asset.h"
#include "platform/engine/Template.h"

namespace catalog {

class TemplateAsset : public Asset {
public:
    static constexpr std::string_view TypeName = "template";
    TemplateAsset(AssetOrigin _origin, std::shared_ptr<const engine::Template> _template)
        : Asset(std::move(_origin)), parsed(std::move(_template)) {}
    const engine::Template& GetTemplate() const { return *parsed; }
    const std::shared_ptr<const engine::Template>& GetSharedTemplate() const { return parsed; }

private:
    std::shared_ptr<const engine::Template> parsed;
};

} // namespace catalog
