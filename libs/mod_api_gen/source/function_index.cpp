#include "mod_api_gen/source/function_index.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <iterator>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/patch/replaceable.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/source/context.hpp"
#include "mod_api_gen/source/file_functions.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "mod_api_gen/work_threads.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;

namespace {

constexpr std::string_view k_game_crate = "varneth_client";
constexpr std::string_view k_marker_attribute = "#[varneth_mod_api_macros::replaceable]";

std::string first_segment(std::string_view path) { return std::string(path.substr(0, path.find("::"))); }

// The file's path below the root, '/'-joined, worked out from the texts alone: `.`
// dropped and `..` taking off the part before it, never climbing above the root.
Result<std::string> path_below_root(fs::path const& root, fs::path const& file) {
    auto outside = [&] { return fail("{}: outside the source at {}", file.string(), root.string()); };
    auto root_part = root.begin();
    auto file_part = file.begin();
    for (; root_part != root.end(); ++root_part, ++file_part) {
        if (root_part->empty()) {
            continue;  // the empty last part of a root written with a trailing '/'
        }
        if (file_part == file.end() || *file_part != *root_part) {
            return outside();
        }
    }
    std::vector<std::string> parts;
    for (; file_part != file.end(); ++file_part) {
        auto const& part = *file_part;
        if (part.empty() || part == "." || part.has_root_directory() || part.has_root_name()) {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return outside();
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part.string());
    }
    std::string joined;
    for (auto const& part : parts) {
        joined += (joined.empty() ? "" : "/") + part;
    }
    return joined;
}

Result<ModuleFile> module_file_record(fs::path const& root, fs::path const& file) {
    std::string relative = TRY(path_below_root(root, file));
    auto bytes = read_path_beneath(root, file);
    if (!bytes) {
        return fail("{}: {}", file.string(), bytes.error());
    }
    return ModuleFile{std::move(relative), base::digest_hex(base::DigestKind::Sha256, *bytes)};
}

// Every crate folder of the workspace is listed, with modules only where it was read.
Result<void> list_crate_folders(fs::path const& root, std::map<std::string, CrateModules>& crates) {
    fs::path folder = root / "crates";
    auto names = base::utf8_entry_names(folder);
    if (!names) {
        return fail("{}: {}", folder.string(), base::system_error_text(names.error()));
    }
    for (auto const& name : *names) {
        fs::path entry = folder / name;
        std::error_code error;
        auto status = fs::status(entry / "Cargo.toml", error);
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            return fail("{}: {}", entry.string(), error.message());
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        std::string crate = crate_name_of(name);
        if (!crates.contains(crate)) {
            crates[crate].library = TRY(crate_lib_name(entry));
        }
    }
    return {};
}

// The crates of the paths other than the game crate, each once; views into the paths.
std::set<std::string_view> foreign_crate_names(std::set<std::string> const& paths) {
    std::set<std::string_view> crates;
    for (auto const& path : paths) {
        if (std::string_view crate = crate_segment(path); crate != k_game_crate) {
            crates.insert(crate);
        }
    }
    return crates;
}

// One file of the list with its tree and the functions found in it.
struct ListedFile {
    std::string const* module;
    std::string const* path;  // relative to the root
    rs::SharedFile tree;
    FoundFunctions found;
};

}  // namespace

Result<FunctionList> build_function_index(fs::path const& root, std::set<std::string> const& loop_functions) {
    GeneratorContext context = TRY(open_game_source(root));
    std::set<std::string> marked;
    for (auto const& function : TRY(collect_marked_functions(root))) {
        marked.insert(function.path);
    }
    for (std::string_view crate : foreign_crate_names(marked)) {
        if (!load_source_crate(context, std::string(crate))) {
            return fail("{}: it has {} functions, but its sources can't be read", crate, k_marker_attribute);
        }
    }
    // The module map as the crates gave it, before any lookup of the checks below adds to it.
    auto const module_map = context.module_files;

    FunctionList list;
    for (auto const& [module, files] : module_map) {
        std::string crate = first_segment(module);
        auto [entry, fresh] = list.crates.try_emplace(crate);
        if (fresh) {
            auto library = context.crate_paths.find(crate);
            entry->second.library = library != context.crate_paths.end() ? library->second : crate;
        }
        auto& records = entry->second.modules[module];
        for (auto const& file : files) {
            records.push_back(TRY(module_file_record(root, file)));
        }
    }
    TRY(list_crate_folders(root, list.crates));

    // Files are read and parsed here, in list order; their functions are collected (and
    // their digests taken) on a few threads, each file into its own map, joined in list
    // order: the candidates of one pass in order.
    std::vector<ListedFile> listed;
    for (auto const& [crate, modules] : list.crates) {
        for (auto const& [module, files] : modules.modules) {
            for (auto const& file : files) {
                fs::path full = root / file.path;
                auto text = read_path_beneath(root, full);
                if (!text) {
                    return fail("{}: {}", full.string(), text.error());
                }
                listed.push_back({&module, &file.path, TRY(rs::parse_file(full.string(), std::move(*text))), {}});
            }
        }
    }
    unsigned threads = work_threads_for(listed.size(), 16);
    for_each_index(listed.size(), threads, [&](std::size_t i) {
        auto& file = listed[i];
        collect_function_candidates(*file.module, rs::items_of(file.tree->root()),
                                    {*file.path, *file.module, file.tree->text()}, file.found);
    });
    FoundFunctions candidates;  // their nodes point into the listed files' trees
    for (auto& file : listed) {
        for (auto& [path, found] : file.found) {
            auto& all = candidates[path];
            std::move(found.begin(), found.end(), std::back_inserter(all));
        }
    }

    // Each lone candidate is checked, all of them at once.
    std::vector<ReplaceableQuestion> questions;
    for (auto const& [path, found] : candidates) {
        bool marked_target = marked.contains(path);
        if ((first_segment(path) == k_game_crate || marked_target) && found.size() == 1) {
            questions.push_back({&found.front(), loop_functions.contains(path)});
        }
    }
    auto reasons = check_replaceable(context, questions);
    auto check = reasons.begin();

    for (auto const& [path, found] : candidates) {
        bool marked_target = marked.contains(path);
        if (first_segment(path) != k_game_crate && !marked_target) {
            continue;
        }
        bool marked_trait_method = marked_target && path.find("::<") != std::string::npos;
        if (found.size() > 1) {
            if (marked_trait_method) {
                return fail("{} on {}: several implementations share this replacement target", k_marker_attribute,
                            path);
            }
            list.refused[path] = {MixinCode::TargetAmbiguous,
                                  "several functions have this path (a cfg-gated pair, for one)"};
            continue;
        }
        auto reason = std::move(*check++);
        if (!reason) {
            list.functions[path] = found.front().record;
        } else if (marked_trait_method) {
            return fail("{} on {}: {}", k_marker_attribute, path, *reason);
        } else {
            list.refused[path] = {MixinCode::NotReplaceable, std::move(*reason)};
        }
    }
    return list;
}

void demote_slotless_functions(FunctionList& list, std::set<std::string> const& slot_paths,
                               std::set<std::string> const& loop_functions) {
    for (auto it = list.functions.begin(); it != list.functions.end();) {
        if (slot_paths.contains(it->first) || loop_functions.contains(it->first)) {
            ++it;
            continue;
        }
        list.refused[it->first] = {MixinCode::NotReplaceable, "the game build gives it no replacement slot"};
        it = list.functions.erase(it);
    }
}

}  // namespace varneth::mod_api_gen
