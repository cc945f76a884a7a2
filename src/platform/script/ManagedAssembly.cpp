/*
 * Finds types in the metadata image of one loaded assembly, either by walking its type table or by
 * splitting a full name into the namespace and type name that Mono's lookup expects.
 */
#include "platform/script/ManagedAssembly.h"

#include "platform/script/detail/Mono.h"

namespace script {

ManagedAssembly::ManagedAssembly(std::string _name, MonoAssembly* _assembly)
    : name(std::move(_name)), assembly(_assembly), image(mono_assembly_get_image(_assembly)) {}

std::vector<std::string> ManagedAssembly::TypeNames() const {
    std::vector<std::string> names;
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const int rows = mono_table_info_get_rows(table);
    for (int row = 1; row < rows; ++row) {  // row 0 is the <Module> pseudo type
        // Rows count from 0 here but metadata tokens from 1, so row 1 becomes token 0x02000002.
        MonoClass* c = mono_class_get(image, static_cast<uint32_t>(row + 1) | MONO_TOKEN_TYPE_DEF);
        if (!c || mono_class_get_nesting_type(c)) continue;
        names.push_back(detail::ClassFullName(c));
    }
    return names;
}

MonoClass* ManagedAssembly::FindClass(std::string_view _fullName) const {
    // Splits at the last dot: "A.B.C" gives namespace "A.B" and type "C". A name without a dot is
    // looked up in the empty namespace.
    const auto dot = _fullName.rfind('.');
    const std::string ns = dot == std::string_view::npos ? std::string() : std::string(_fullName.substr(0, dot));
    const std::string type(dot == std::string_view::npos ? _fullName : _fullName.substr(dot + 1));
    return mono_class_from_name(image, ns.c_str(), type.c_str());
}

} // namespace script
