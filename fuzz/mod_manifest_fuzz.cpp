// A mod manifest of any bytes: reading never crashes and a refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mod_package/manifest/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto manifest = varneth::mod_package::manifest::manifest_from_text(text);
    if (!manifest && manifest.error().message.empty()) std::abort();
    return 0;
}
