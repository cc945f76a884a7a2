#include "platform/vision/NearestTwo.h"

#include <cstdint>
#include <cstring>

namespace vision::detail {
namespace {

constexpr int DescriptorBytes = 32;

struct Descriptor {
    uint64_t Words[4];
};

std::vector<Descriptor> Words(const cv::Mat& _rows) {
    std::vector<Descriptor> words(size_t(_rows.rows));
    for (int r = 0; r < _rows.rows; ++r) std::memcpy(words[size_t(r)].Words, _rows.ptr<uint8_t>(r), DescriptorBytes);
    return words;
}

// One version per CPU kind, picked at load time: the popcount instruction where there is one.
// Not under ThreadSanitizer: the picking resolver runs while the program is being loaded,
// before the sanitizer's runtime is up, and its instrumented code crashes there.
#if defined(__SANITIZE_THREAD__)
#define TESSEL_POPCOUNT_VERSIONS
#else
#define TESSEL_POPCOUNT_VERSIONS __attribute__((target_clones("popcnt", "default")))
#endif
TESSEL_POPCOUNT_VERSIONS void Scan(const Descriptor* _query, size_t _queries, const Descriptor* _reference,
                                   size_t _references, NearestPair* _out) {
    for (size_t q = 0; q < _queries; ++q) {
        const uint64_t* a = _query[q].Words;
        int best = NearestPair::None, second = NearestPair::None, bestIndex = -1;
        for (size_t r = 0; r < _references; ++r) {
            const uint64_t* b = _reference[r].Words;
            const int distance = __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) +
                                 __builtin_popcountll(a[2] ^ b[2]) + __builtin_popcountll(a[3] ^ b[3]);
            if (distance < best) {
                second = best;
                best = distance;
                bestIndex = int(r);
            } else if (distance < second) {
                second = distance;
            }
        }
        _out[q] = {bestIndex, bestIndex < 0 ? 0 : best, second};
    }
}

} // namespace

std::vector<NearestPair> NearestTwo(const cv::Mat& _query, const cv::Mat& _reference) {
    std::vector<NearestPair> pairs(size_t(_query.rows));
    if (_query.empty() || _reference.empty() || _query.cols != DescriptorBytes || _reference.cols != DescriptorBytes)
        return pairs;
    const std::vector<Descriptor> query = Words(_query), reference = Words(_reference);
    Scan(query.data(), query.size(), reference.data(), reference.size(), pairs.data());
    return pairs;
}

} // namespace vision::detail
