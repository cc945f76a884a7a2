/*
 * Gives the script tests the compiled test assembly and its symbols as byte vectors, read from
 * disk on first use and then shared by reference.
 */
#pragma once
// The test module (modules/ScriptTests.cs, built by mcs) as bytes, with its symbols.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessel_test {

inline std::vector<std::byte> ReadBytes(const std::string& _path) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened yields an empty vector, not an error.
    std::ifstream in(_path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

inline const std::vector<std::byte>& ScriptTestsImage() {
    static const auto bytes = ReadBytes(SCRIPT_TESTS_DLL);
    return bytes;
}
inline const std::vector<std::byte>& ScriptTestsSymbols() {
    static const auto bytes = ReadBytes(std::string(SCRIPT_TESTS_DLL) + ".mdb");
    return bytes;
}

constexpr const char* kEntry = "ScriptTests.Entry";

} // namespace tessel_test
