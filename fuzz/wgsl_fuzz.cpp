// WGSL source of any bytes: parsing and validating never crash, whatever the text, and
// a module that validates gives module information for every function it declares.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shader_api/wgsl/validator.hpp"

using namespace varneth::shader_api::wgsl;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view source(reinterpret_cast<char const*>(data), size);
    auto module = parse_module(source);
    if (!module) {
        if (module.error().message.empty()) std::abort();
        return 0;
    }
    Capabilities all{.ray_query = true, .multisampled_shading = true, .cube_array_textures = true};
    auto info = validate_module(*module, all);
    if (!info) {
        if (info.error().message.empty()) std::abort();
        return 0;
    }
    std::size_t functions = 0;
    for (auto const& decl : module->decls) functions += decl.kind == DeclKind::Function;
    if (info->functions.size() != functions) std::abort();
    for (auto const& decl : module->decls) {
        if (decl.type != k_none) (void)wgsl_type_name(*module, decl.type);
    }
    return 0;
}
