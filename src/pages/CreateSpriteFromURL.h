#pragma once
// CreateSpriteFromURL: loads a picture from a web address into an interface image (content
// and settings pages). IsUrl searches the text, unanchored, for an http(s) address with the
// pattern kPattern on PCRE2. Create returns at once; the image gets the whole texture
// (pivot lower-left) when the download arrives and the image still exists; a failed
// download, or a text the HTTP layer refuses as an address, writes its error text to the
// log. Main thread; no state.
#include <memory>
#include <string>

#include "platform/engine/Ref.h"
#include "platform/ui/Image.h"

namespace Kiln_UIFramework::Runtime::Common {

class CreateSpriteFromURL {
public:
    // The hyphen after \w in the last class is escaped: PCRE2 refuses it bare as a range.
    static constexpr const char* kPattern = R"((?<url>http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%&=]*)?))";

    CreateSpriteFromURL() = delete;

    static void Create(const std::string& _imageUrl, engine::Ref<ui::Image> _image);
    static bool IsUrl(const std::string& _url);
    // Decodes downloaded picture bytes into a texture; null (the error logged) when they are
    // no picture.
    static std::shared_ptr<render::Texture> DecodeTexture(const std::string& _bytes);
    // Shows the picture in _image: the whole texture, pivot at the lower-left corner; false
    // (logged) when the bytes are no picture.
    static bool SetPicture(ui::Image& _image, const std::string& _bytes);
};

} // namespace Kiln_UIFramework::Runtime::Common
