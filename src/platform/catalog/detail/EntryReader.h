#pragma once
// Reading one opened zip entry into a buffer of its declared size. Each returns nothing when
// the bytes are whole and match the entry, else why not ("" when there is nothing to add).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct zip_file;

namespace catalog::detail {

// The entry opened as is: libzip inflates and checks the CRC-32 once it has read to the end.
std::optional<std::string> ReadThroughLibzip(zip_file* _file, std::span<std::uint8_t> _into);

// A deflated entry opened with ZIP_FL_COMPRESSED: its stream is inflated into _into and the
// CRC-32 summed piece by piece as they are written.
std::optional<std::string> ReadDeflatedEntry(zip_file* _file, std::uint32_t _crc, std::span<std::uint8_t> _into);

} // namespace catalog::detail
