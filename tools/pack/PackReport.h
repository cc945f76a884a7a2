#pragma once
// What a packing run tells its caller: the files it wrote and notes for the author
// (things accepted but not acted on).
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

struct PackReport {
    std::vector<std::filesystem::path> Written;
    std::vector<std::string> Notes;

    void Append(PackReport _other) {
        Written.insert(Written.end(), _other.Written.begin(), _other.Written.end());
        Notes.insert(Notes.end(), _other.Notes.begin(), _other.Notes.end());
    }
};

} // namespace pack
