#pragma once
// catalog::Asset: the base of every asset the catalog system loads. An asset is an engine
// object (instance id, name, Refs that read null once it is unloaded) owned by the catalog
// system: it lives while an operation that loaded it is held, and is destroyed when the last
// one is released. Code keeps engine::Ref<...> to assets, never owning pointers.
// Loaded assets are immutable; read them on the main thread.
#include <cstdint>
#include <memory>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"

namespace audio {
class AudioClip;
}

namespace catalog {

// Where an asset came from.
struct AssetOrigin {
    std::string Key;           // the catalog key, or the name or path a package load used
    std::string Type;          // asset type name ("text", "template", ...)
    std::string Package;       // package name (the catalog's, or the file name of a direct load)
    std::string Path;          // normalised path inside the package
    // True when the package passed the check against a trusted catalog (see docs/catalog.md):
    // fetched over HTTPS from the configured content server, or a local catalog with
    // AllowLocalContent set. Script modules are loaded only from such assets.
    bool Trusted = false;
};

class Asset : public engine::Object {
public:
    const AssetOrigin& GetOrigin() const { return origin; }
    const std::string& GetKey() const { return origin.Key; }
    const std::string& GetType() const { return origin.Type; }
    const std::string& GetPackageName() const { return origin.Package; }
    const std::string& GetPath() const { return origin.Path; }
    bool IsTrustedCode() const { return origin.Trusted; }

protected:
    explicit Asset(AssetOrigin _origin);

private:
    AssetOrigin origin;
};

// An asset that is its bytes (text, mesh, audio, texture until decoded).
class BytesAsset : public Asset {
public:
    const std::vector<std::uint8_t>& GetBytes() const { return bytes; }
    std::span<const std::uint8_t> GetData() const { return bytes; }
    size_t GetSize() const { return bytes.size(); }

protected:
    BytesAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes);

private:
    std::vector<std::uint8_t> bytes;
};

// "text": a text or binary document (configuration JSON, script modules, symbols).
class TextAsset : public BytesAsset {
public:
    static constexpr std::string_view TypeName = "text";
    TextAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes) : BytesAsset(std::move(_origin), std::move(_bytes)) {}
    std::string_view GetText() const {
        return {reinterpret_cast<const char*>(GetBytes().data()), GetBytes().size()};
    }
};

// "mesh": a glTF model (.glb, or .gltf with the files it names beside it in the package),
// kept as bytes until the renderer reads it (render::ModelRenderer). The load reads a .gltf's
// external buffers and images (relative URIs, not data: ones) from the package; a missing
// one fails the load with its name.
class MeshAsset : public BytesAsset {
public:
    static constexpr std::string_view TypeName = "mesh";
    MeshAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes,
              std::map<std::string, std::vector<std::uint8_t>, std::less<>> _companions = {})
        : BytesAsset(std::move(_origin), std::move(_bytes)), companions(std::move(_companions)) {}
    // A file the model names, by its URI as written; null when the model names no such file.
    const std::vector<std::uint8_t>* FindCompanion(std::string_view _uri) const {
        auto it = companions.find(_uri);
        return it == companions.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> companions;
};

// "audio": an encoded clip (WAV or Ogg Vorbis) with its decoded audio::AudioClip, named
// after the key. Decoded when the asset is made (in a catalog load: on a worker); bytes that
// do not decode leave no clip, and GetDecodeError() says why.
class AudioAsset : public BytesAsset {
public:
    static constexpr std::string_view TypeName = "audio";
    AudioAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes);
    ~AudioAsset() override;
    const std::shared_ptr<audio::AudioClip>& GetClip() const { return clip; }
    const std::string& GetDecodeError() const { return decodeError; }

private:
    std::shared_ptr<audio::AudioClip> clip;
    std::string decodeError;
};

} // namespace catalog
