// A stage's WGSL of any bytes, as the `[[post]]` pass of an otherwise valid pack: the
// whole pack check never crashes, and fails with at least one failure or passes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shader_api/stage_check.hpp"

using namespace varneth::shader_api;

namespace {

ShaderPack const& base_pack() {
    static ShaderPack const pack = [] {
        PackFiles files{{"varneth-shaders.toml",
                         "schema = 1\nid = \"fuzz\"\nname = \"Fuzz\"\nversion = \"1\"\napi = \"0.2\"\n"
                         "[[post]]\nfile = \"post.wgsl\"\n[material]\nfile = \"post.wgsl\"\n"},
                        {"post.wgsl", ""}};
        auto opened = open_pack_files(std::move(files));
        if (!opened) std::abort();
        return std::move(*opened);
    }();
    return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    ShaderPack pack = base_pack();
    pack.files["post.wgsl"] = std::string(reinterpret_cast<char const*>(data), size);
    auto checked = check_shader_pack(pack);
    if (!checked && checked.error().empty()) std::abort();
    return 0;
}
