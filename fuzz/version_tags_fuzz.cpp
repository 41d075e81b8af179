// The order of version tags, on any three tags: a strict weak order, so sorting the
// installed versions can never go wrong. The input is the three tags joined by NUL.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/versions/version_tags.hpp"

using varneth::versions::compare_version_tags;

namespace {

std::strong_ordering reversed(std::strong_ordering order) {
    return 0 <=> order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    std::string_view tags[3];
    for (auto& tag : tags) {
        auto end = bytes.find('\0');
        tag = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    }
    auto const& [a, b, c] = tags;
    if (compare_version_tags(a, a) != std::strong_ordering::equal) std::abort();
    auto ab = compare_version_tags(a, b), bc = compare_version_tags(b, c), ac = compare_version_tags(a, c);
    if (compare_version_tags(b, a) != reversed(ab)) std::abort();
    // Transitivity of the order and of its equivalence.
    if (ab == std::strong_ordering::less && bc == std::strong_ordering::less && ac != std::strong_ordering::less) std::abort();
    if (ab == std::strong_ordering::equal && bc == std::strong_ordering::equal && ac != std::strong_ordering::equal) std::abort();
    if (ab == std::strong_ordering::equal && bc == std::strong_ordering::less && ac != std::strong_ordering::less) std::abort();
    if (ab == std::strong_ordering::less && bc == std::strong_ordering::equal && ac != std::strong_ordering::less) std::abort();
    return 0;
}
