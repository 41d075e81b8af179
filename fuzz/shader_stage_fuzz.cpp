// A stage's WGSL of any bytes, as the `[[post]]` pass and the `[material]` stage of an
// otherwise valid pack, with or without ray tracing: the whole pack check never
// crashes, and fails with at least one failure or passes. A stage that passes its rules
// goes through the back-end trials too (SPIR-V writing and validation, Metal, HLSL);
// the seeds hold a post stage and a material stage that do.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shader_api/stage_check.hpp"

using namespace varneth::shader_api;

namespace {

// The pack as it is, or with `[ray_tracing]` (lights and the step callback on).
ShaderPack const& base_pack(bool ray_tracing) {
    auto open = [](std::string const& extra) {
        PackFiles files{{"varneth-shaders.toml",
                         "schema = 1\nid = \"fuzz\"\nname = \"Fuzz\"\nversion = \"1\"\napi = \"0.2\"\n"
                         "[[post]]\nfile = \"post.wgsl\"\n[material]\nfile = \"post.wgsl\"\n" + extra},
                        {"post.wgsl", ""}};
        auto opened = open_pack_files(std::move(files));
        if (!opened) std::abort();
        return std::move(*opened);
    };
    static ShaderPack const plain = open("");
    static ShaderPack const traced = open("[ray_tracing]\nlights = true\nstep = true\n");
    return ray_tracing ? traced : plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Odd lengths trace rays.
    ShaderPack pack = base_pack(size % 2 == 1);
    pack.files["post.wgsl"] = std::string(reinterpret_cast<char const*>(data), size);
    auto checked = check_shader_pack(pack);
    if (!checked && checked.error().empty()) std::abort();
    return 0;
}
