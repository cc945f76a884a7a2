/*
 * Each helper runs an external program through RunCommand and turns its standard output into
 * something a test can assert on. Probe yields JSON for StreamOf to search, and FirstFrameRgba
 * yields raw pixel bytes. Exit statuses are not read, so a failed run shows only in the missing
 * output.
 */
#pragma once
// Reads a video file with the ffprobe and ffmpeg programs: its streams, and its first frame
// decoded to RGBA (rows top-down, as ffmpeg writes them).
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessel_test {

inline std::string RunCommand(const std::string& _command) {
    std::string out;
    if (std::FILE* pipe = ::popen(_command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string Quoted(const std::string& _path) { return "'" + _path + "'"; }

inline nlohmann::json Probe(const std::string& _path) {
    const std::string text = RunCommand("ffprobe -v error -show_entries "
                                        "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,duration"
                                        ":format=duration -of json " + Quoted(_path));
    // With exceptions off, empty or malformed text gives a discarded value; contains is then false
    // and StreamOf answers nullptr.
    return nlohmann::json::parse(text, nullptr, false);
}

// The result points into _probe, which must outlive it.
inline const nlohmann::json* StreamOf(const nlohmann::json& _probe, const std::string& _type) {
    if (!_probe.contains("streams")) return nullptr;
    for (const auto& stream : _probe["streams"])
        if (stream.value("codec_type", "") == _type) return &stream;
    return nullptr;
}

inline std::vector<uint8_t> FirstFrameRgba(const std::string& _path) {
    const std::string raw = RunCommand("ffmpeg -v error -i " + Quoted(_path) + " -frames:v 1 -f rawvideo -pix_fmt rgba -");
    return {raw.begin(), raw.end()};
}

} // namespace tessel_test
