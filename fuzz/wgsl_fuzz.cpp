// WGSL source of any bytes: parsing and validating never crash, whatever the text, a
// module that validates gives module information for every function it declares, and
// reusing the validation of its first declarations (a head) or of a run of them (a
// part) gives what validating it whole gives, and resolving its names after a head
// what resolving them whole gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/wgsl_same_validation.hpp"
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
    auto const& decls = module->decls;
    if (decls.size() >= 2) {
        std::uint32_t const cut = decls[decls.size() / 2].span.start;
        if (auto head_module = parse_module(source.substr(0, cut))) {
            if (auto head = validate_head(*head_module, all)) {
                std::optional<varneth::Result<void, Error>> names;
                if (!comparing::same_validation(validate_module(*module, all, head.get(), {}, names), info)) std::abort();
                if (!comparing::same_resolution(resolve_names(*module, all, head.get()), resolve_names(*module, all))) {
                    std::abort();
                }
            }
        }
    }
    if (decls.size() >= 3) {
        std::uint32_t const from = decls[decls.size() / 3].span.start;
        std::uint32_t const to = decls[2 * decls.size() / 3].span.start;
        auto before = parse_module_after(Module{}, source.substr(0, from), 0);
        auto middle = parse_module_after(Module{}, source.substr(from, to - from), 0);
        auto after = parse_module_after(Module{}, source.substr(to), 0);
        if (before && middle && after) {
            if (auto part = validate_part(*middle, all)) {
                Module placed;
                append_module(placed, *before, 0);
                auto where = append_part(placed, *part, from);
                append_module(placed, *after, to);
                std::optional<varneth::Result<void, Error>> names;
                if (!comparing::same_validation(validate_module(placed, all, nullptr, {where}, names),
                                                validate_module(placed, all))) {
                    std::abort();
                }
            }
        }
    }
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
