/*
 * Vets the function index and turns a target path into a parsed function. The lookup takes the
 * file and byte range from the index, parses that file through the context, collects its functions
 * afresh and accepts only the one at exactly that range. Path and position must therefore both
 * agree before a function is handed out.
 */
#include "mod_api_gen/patch/target_lookup.hpp"

#include <fmt/core.h>

#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/source/game_source.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;

namespace {

// One identifier, raw allowed, white space around it ignored; no keyword, not `_`.
bool is_rust_name(std::string_view text) {
    std::string_view trimmed = text;
    // The cast matters for bytes above 127: as negative values they would be undefined behaviour
    // in `std::isspace`.
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) {
        trimmed.remove_suffix(1);
    }
    return !trimmed.empty() && trimmed != "_" && rs::parse_identifier(trimmed).has_value();
}

// Every piece between `::` must be a Rust name and the first must equal the crate exactly. For
// crate `a`, both `a` and `a::b` pass while `b::a` fails.
bool is_module_path_of(std::string_view module, std::string_view crate) {
    std::size_t start = 0;
    bool first = true;
    while (true) {
        auto end = module.find("::", start);
        std::string_view piece = module.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.empty() || !is_rust_name(piece) || (first && piece != crate)) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        first = false;
        // After a trailing `::` this equals the size of the text, which substr allows; the next
        // piece is then empty and the path is refused.
        start = end + 2;
    }
}

}  // namespace

// Hands the index back unchanged if it passes and stops at the first fault otherwise.
Result<FunctionList> check_function_index(FunctionList index) {
    for (auto const& [crate, modules] : index.crates) {
        if (!is_rust_name(crate) || !is_rust_name(modules.library)) {
            return fail("{}: crate `{}` or its library `{}` is not a Rust name", k_functions_json, crate, modules.library);
        }
        for (auto const& [module, files] : modules.modules) {
            if (!is_module_path_of(module, crate)) {
                return fail("{}: `{}` is not a module path of crate `{}`", k_functions_json, module, crate);
            }
        }
    }
    for (auto const& [path, function] : index.functions) {
        // A function in the crate root has a module without `::`, so the whole text is the crate
        // name.
        std::string crate = function.module.substr(0, function.module.find("::"));
        auto listed = index.crates.find(crate);
        if (listed == index.crates.end() || !listed->second.modules.contains(function.module)) {
            return fail("{}: function `{}` is in `{}`, which is not a module the index lists", k_functions_json, path,
                        function.module);
        }
    }
    return index;
}

Result<TargetFunction, MixinFailure> find_target_function(FunctionList const& index, GeneratorContext& context,
                                                          std::string_view target) {
    auto refuse = [](std::string why) { return tl::unexpected(MixinFailure{MixinCode::Source, std::move(why)}); };
    // The same normalised key serves the index and the freshly collected functions, so both must
    // spell paths in this form.
    std::string key = target_path_text(target);
    auto listed = index.functions.find(key);
    if (listed == index.functions.end()) {
        return refuse(fmt::format("no function `{}` in {}", key, k_functions_json));
    }
    Function const& entry = listed->second;
    // Has to come before the join below: joining an absolute path with `/` would drop the game
    // root altogether.
    if (!is_plain_source_path(entry.file)) {
        return refuse(fmt::format("{} names `{}`, which is not a path inside the game's source", k_functions_json,
                                  entry.file));
    }
    fs::path path = context.game_root / entry.file;
    auto file = parsed_game_source(context, path);
    if (!file) {
        return refuse(file.error());
    }
    FoundFunctions found;
    // Digests are left out, as only the byte range of each record is compared here.
    collect_function_candidates(entry.module, rs::items_of((*file)->root()), {entry.file, entry.module, (*file)->text()},
                                found, RecordDigests::No);
    if (auto candidates = found.find(key); candidates != found.end()) {
        for (auto& candidate : candidates->second) {
            // One path can have several candidates, so the range picks between them. Both ends
            // must match: an entry at 120..180 doesn't accept a function now at 120..185, and the
            // lookup ends in the refusal below.
            if (candidate.record.start == entry.start && candidate.record.end == entry.end) {
                // The parsed file goes along with the candidate, whose nodes come from its tree.
                return TargetFunction{*file, std::move(candidate)};
            }
        }
    }
    return refuse(fmt::format("{} has no function `{}` at bytes {}..{}, where this game build's {} has it", entry.file,
                              key, entry.start, entry.end, k_functions_json));
}

}  // namespace varneth::mod_api_gen
