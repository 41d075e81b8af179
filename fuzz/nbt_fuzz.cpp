// NBT as raw, gzip and zlib bytes: whatever the bytes, reading never crashes within the
// limits, and a document that reads is written so that it reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game_files/nbt.hpp"

using namespace varneth::core;

namespace {

constexpr NbtLimits k_limits{1 << 20, 100'000, 512};

void round_trip(std::string_view raw) {
    auto read = nbt_read(raw, k_limits);
    if (!read) return;
    auto written = nbt_write(read->document, k_limits);
    if (!written) return;  // a string too long for the format, or past a limit
    auto again = nbt_read(*written, k_limits);
    if (!again) std::abort();
    auto written_again = nbt_write(again->document, k_limits);
    if (!written_again || *written_again != *written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    round_trip(bytes);
    if (nbt_compression_of(bytes) != NbtCompression::None) {
        if (auto inflated = nbt_inflate(bytes, k_limits.max_bytes)) round_trip(*inflated);
    }
    return 0;
}
