// A stage's WGSL of any bytes, checked as the stage it is: the `[material]` stage when
// it names `fn material`, else the `[[post]]` pass, each of an otherwise valid pack
// made once for the process, with or without ray tracing. The stage check never
// crashes, and fails with at least one failure or passes. A stage that passes its
// rules goes through the back-end trials too (SPIR-V writing and validation, Metal,
// HLSL); the seeds hold a post stage and a material stage that do.
//
// One stage an input, on the calling thread: the rest of a pack's check (its other
// stages, the threads that share them out) would only repeat work every input pays
// alike, which leaves fewer runs for the stage's own paths.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    // Odd lengths trace rays.
    bool const traced = size % 2 == 1;
    ShaderPack pack = base_pack(traced);
    pack.files["post.wgsl"] = std::string(text);
    bool const material = text.find("fn material") != std::string_view::npos;
    // A post pass beside the light sources is checked by its place in the list, as the
    // pack's check does it.
    auto checked = material ? check_stage(pack, StageKind::Material, "post.wgsl", false, 0)
                            : check_stage(pack, StageKind::Post, "post.wgsl", traced, 0);
    if (!checked && checked.error().empty()) std::abort();
    return 0;
}
