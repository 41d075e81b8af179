// Manifest text of any bytes: reading it never crashes, and a manifest that reads names
// only plain WGSL paths and an id of the allowed form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shader_api/manifest.hpp"
#include "shader_api/names.hpp"

using namespace varneth::shader_api;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto manifest = read_shader_manifest(text);
    if (!manifest) {
        if (!manifest.error().starts_with("varneth-shaders.toml: ")) std::abort();
        return 0;
    }
    if (manifest->id.empty() || manifest->id.size() > 64) std::abort();
    for (auto const& path : wgsl_files(*manifest)) {
        if (!is_plain_path(path)) std::abort();
    }
    (void)read_declared(text);
    return 0;
}
