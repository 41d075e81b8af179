/*
 * Finds the source files and syntax items behind a module path such as `varneth_client::game`. A
 * context starts either from the source tree on disk (`open_game_source`) or from a function list
 * with digests (`index_context`), and `load_source_crate` adds crates to it on demand. A lookup
 * then goes from module to files, to text, to parsed file, to items. Parsed files, items and crate
 * records are cached in the context, and the pointers handed out refer to those caches.
 */
#include "mod_api_gen/source/context.hpp"

#include <fmt/core.h>

#include "base/digest.hpp"
#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

fs::path game_source_folder(fs::path const& root) { return root / "crates" / "varneth-client" / "src"; }

// Takes an unsigned byte because `std::isalnum` is undefined for negative values, which a signed
// `char` gives for bytes beyond ASCII.
bool is_identifier_byte(unsigned char c) {
    // Bytes of non-ASCII characters count as letters: Rust's alphabetic and numeric
    // characters are what a macro name beyond ASCII is made of.
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// The longest prefix of the text that an identifier can be made of (maybe empty).
std::string_view leading_identifier(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && is_identifier_byte(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return text.substr(0, end);
}

// A file that can't be read counts as empty here and adds no names, whereas `open_game_source`
// fails on one. Both sets collect across calls.
void scan_module_texts(GeneratorContext& context, std::set<std::string>& unexported, std::set<std::string>& exported,
                       std::vector<fs::path> const& files) {
    for (auto const& file : files) {
        auto text = read_path_beneath(context.game_root, file);
        scan_macro_rules_names(text ? *text : std::string(), unexported, exported);
    }
}

// Call this only after all files of a crate are scanned: a name exported in one file is dropped
// even if another file defines it unexported, so the result doesn't depend on file order.
void keep_unexported(GeneratorContext& context, std::set<std::string> const& unexported,
                     std::set<std::string> const& exported) {
    for (auto const& name : unexported) {
        if (!exported.contains(name)) {
            context.unexported_macros.insert(name);
        }
    }
}

}  // namespace

// A plain text search, without parsing. For `#[macro_export]`, a line feed and `macro_rules! m {`,
// the text before the marker is trimmed of whitespace, ends with the attribute, and `m` goes to
// `exported`.
void scan_macro_rules_names(std::string_view text, std::set<std::string>& unexported, std::set<std::string>& exported) {
    constexpr std::string_view marker = "macro_rules!";
    constexpr std::string_view exported_marker = "#[macro_export]";
    std::size_t at = 0;
    while ((at = text.find(marker, at)) != std::string_view::npos) {
        std::size_t name_start = at + marker.size();
        while (name_start < text.size() && std::isspace(static_cast<unsigned char>(text[name_start]))) {
            ++name_start;
        }
        std::string_view before = text.substr(0, at);
        while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back()))) {
            before.remove_suffix(1);
        }
        std::string name(leading_identifier(text.substr(name_start)));
        (before.ends_with(exported_marker) ? exported : unexported).insert(std::move(name));
        // Steps past this match; without it the search would find the same position again and
        // never end.
        at += marker.size();
    }
}

// Gives an empty list for a folder that can't be opened, and what was gathered so far if listing
// breaks off. The order is the directory's own, which is unspecified, so callers must not rely on
// it.
std::vector<fs::path> rust_files_under(fs::path const& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code kind_error;
        // Links are not followed: the game's source is read only below its own root.
        if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) {
            auto below = rust_files_under(it->path());
            out.insert(out.end(), below.begin(), below.end());
        } else if (it->path().extension() == ".rs") {
            // Only the name is tested, so a link ending in `.rs` is listed too; `open_game_source`
            // then reads it through `read_path_beneath`.
            out.push_back(it->path());
        }
    }
    return out;
}

Result<GeneratorContext> open_game_source(fs::path const& root) {
    GeneratorContext context;
    context.game_root = root;
    fs::path source = game_source_folder(root);
    // Listed by hand, because `game_module_file` covers the `game` module and not the crate's root
    // file.
    context.module_files["varneth_client"].push_back(source / "lib.rs");
    for (auto const& record : TRY(game_module_file(source, mod_source::CfgGated::Keep))) {
        context.module_files[record.module].push_back(record.file);
    }
    std::set<std::string> unexported;
    std::set<std::string> exported;
    // Macro names are gathered from every Rust file below the source folder, not just those of the
    // `game` module. One unreadable file fails the whole call.
    for (auto const& file : rust_files_under(source)) {
        auto text = read_path_beneath(root, file);
        if (!text) {
            return fail("{}: {}", file.string(), text.error());
        }
        scan_macro_rules_names(*text, unexported, exported);
    }
    keep_unexported(context, unexported, exported);
    // Makes `load_source_crate` return at once for the game crate instead of listing its files a
    // second time.
    context.known_crates.insert("varneth_client");
    return context;
}

// Reads no source: it records paths and digests, and the comparison happens later in
// `read_game_source`. `unexported_macros` stays empty on this route.
Result<GeneratorContext> index_context(fs::path const& root, FunctionList const& index) {
    GeneratorContext context;
    context.game_root = root;
    for (auto const& [crate, modules] : index.crates) {
        for (auto const& [module, files] : modules.modules) {
            std::vector<fs::path> paths;
            for (auto const& file : files) {
                // Checked before joining, since `root / path` discards the root when the path is
                // absolute, and `..` could climb out of it.
                if (!is_plain_source_path(file.path)) {
                    return fail("{} names `{}`, which is not a path inside the game's source", k_functions_json, file.path);
                }
                fs::path full = root / file.path;
                // The key must be spelled exactly like the path stored for the module, because
                // `read_game_source` looks the digest up by that path.
                context.file_digests[full] = file.sha256;
                paths.push_back(std::move(full));
            }
            context.module_files[module] = std::move(paths);
        }
        context.crate_paths[crate] = modules.library;
        context.known_crates.insert(crate);
    }
    return context;
}

// Each failure gives a plain false. The context is changed only after the module walk succeeded,
// so a failed attempt leaves nothing behind and the next call tries again.
bool load_source_crate(GeneratorContext& context, std::string const& crate_name) {
    if (context.known_crates.contains(crate_name)) {
        return true;
    }
    auto located = locate_game_crate(context.game_root, crate_name);
    if (!located) {
        return false;
    }
    auto library = crate_lib_name(located->folder);
    if (!library) {
        return false;
    }
    auto modules = mod_source::walk_crate_modules(crate_name, located->library_file,
                                                  located->library_file.parent_path(), mod_source::CfgGated::Keep);
    if (!modules) {
        return false;
    }
    std::set<std::string> unexported;
    std::set<std::string> exported;
    for (auto const& record : *modules) {
        scan_module_texts(context, unexported, exported, {record.file});
        context.module_files[record.module].push_back(record.file);
    }
    keep_unexported(context, unexported, exported);
    context.crate_paths[crate_name] = *library;
    context.known_crates.insert(crate_name);
    return true;
}

// Builds a crate's index on first use and keeps it. It reads and parses the files itself, without
// the parsed-file cache or the digest comparison.
Result<CrateIndex const*> crate_record(GeneratorContext& context, std::string const& crate_name) {
    if (auto found = context.crate_records.find(crate_name); found != context.crate_records.end()) {
        return &found->second;
    }
    std::vector<mod_source::WalkedModule> modules;
    if (crate_name == "varneth_client") {
        // Gated modules are skipped for this index, while `open_game_source` keeps them in its
        // module list.
        modules = TRY(game_module_file(game_source_folder(context.game_root), mod_source::CfgGated::Skip));
    } else {
        modules = TRY(crate_module_tree(context.game_root, crate_name));
    }
    CrateIndex record;
    for (auto const& module : modules) {
        auto text = read_path_beneath(context.game_root, module.file);
        if (!text) {
            return fail("{}: {}", module.file.string(), text.error());
        }
        auto file = TRY(rs::parse_file(module.file.string(), std::move(*text)));
        index_module(record, module.module, rs::items_of(file->root()));
    }
    // Stored only once every module is indexed, so a failure part way leaves no partial record to
    // be found later.
    return &context.crate_records.emplace(crate_name, std::move(record)).first->second;
}

namespace {

bool has_single_attribute(rs::Item const& item, std::string_view name) {
    for (auto const& attribute : item.attributes) {
        if (attribute.single_identifier() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Collects a module's own macros that aren't exported, then those of its `#[macro_use]` child
// modules, recursively. The own ones come first wherever they stand in the source. A module that
// can't be resolved adds nothing.
std::vector<rs::Item> module_macro_definitions(GeneratorContext& context, std::string const& module) {
    auto items = module_items(context, module);
    if (!items) {
        return {};
    }
    // Copies: the recursion below may add to the cache the items point into.
    std::vector<rs::Item> own = (*items)->items;
    std::vector<rs::Item> out;
    for (auto const& item : own) {
        if (!item.node.is("macro_definition") || !item.node.field("name") || has_single_attribute(item, "macro_export")) {
            continue;
        }
        out.push_back(item);
    }
    for (auto const& item : own) {
        if (item.node.is("mod_item") && has_single_attribute(item, "macro_use")) {
            // For a child `b` of `c::a` this asks for `c::a::b`, which `module_items` resolves
            // whether the child has its own file or an inline body.
            auto child = module_macro_definitions(context, fmt::format("{}::{}", module, item.node.field("name").text()));
            out.insert(out.end(), child.begin(), child.end());
        }
    }
    return out;
}

Result<std::string> read_game_source(GeneratorContext& context, fs::path const& path) {
    auto text = read_path_beneath(context.game_root, path);
    if (!text) {
        return fail("{}: {}", path.string(), text.error());
    }
    auto listed = context.file_digests.find(path);
    // A path without a listed digest is returned unchecked, as with a context from
    // `open_game_source`, which records none.
    if (listed == context.file_digests.end()) {
        return text;
    }
    if (base::digest_hex(base::DigestKind::Sha256, *text) == listed->second) {
        return text;
    }
    std::string message = fmt::format("{} differs from this game build's {}: the source is not the build's",
                                      path.string(), k_functions_json);
    // Keeps the first mismatch, because some callers drop the error: `module_macro_definitions`
    // turns it into an empty list and `game_module_exists` into false.
    if (!context.first_digest_mismatch) {
        context.first_digest_mismatch = message;
    }
    return fail(std::move(message));
}

// Only successes are cached; after a failure the next call reads the file again.
Result<rs::SharedFile> parsed_game_source(GeneratorContext& context, fs::path const& path) {
    if (auto cached = context.parsed_files.find(path); cached != context.parsed_files.end()) {
        return cached->second;
    }
    auto text = TRY(read_game_source(context, path));
    auto file = TRY(rs::parse_file(path.string(), std::move(text)));
    return context.parsed_files.emplace(path, std::move(file)).first->second;
}

// Tries the cache, then the listed files, then an inline module inside the parent. With only
// `c::a` listed, `c::a::b` is cut at the last `::`, `c::a` is resolved by recursion, and its items
// are searched for `mod b { ... }`.
Result<ModuleItems const*> module_items(GeneratorContext& context, std::string const& module) {
    if (auto cached = context.item_cache.find(module); cached != context.item_cache.end()) {
        return &cached->second;
    }
    if (auto listed = context.module_files.find(module); listed != context.module_files.end()) {
        ModuleItems items;
        for (auto const& path : listed->second) {
            auto file = TRY(parsed_game_source(context, path));
            auto file_items = rs::items_of(file->root());
            // A module with several files gets their items joined in listed order.
            items.items.insert(items.items.end(), file_items.begin(), file_items.end());
            items.files.push_back(std::move(file));
        }
        return &context.item_cache.emplace(module, std::move(items)).first->second;
    }
    auto cut = module.rfind("::");
    // Ends the recursion: a name without `::` has no parent to look in.
    if (cut == std::string::npos) {
        return fail("no module {}", module);
    }
    std::string_view name = std::string_view(module).substr(cut + 2);
    ModuleItems const* parent = TRY(module_items(context, module.substr(0, cut)));
    for (auto const& item : parent->items) {
        // A `mod b;` without a body gives an empty node and is passed over, since its items aren't
        // in this file.
        Node body = item.node.is("mod_item") ? item.node.field("body") : Node();
        if (body && item.node.field("name").text() == name) {
            // The parent's files are carried along because the inner items are cut from those same
            // trees.
            ModuleItems inner{parent->files, rs::items_of(body)};
            return &context.item_cache.emplace(module, std::move(inner)).first->second;
        }
    }
    return fail("no module {}", module);
}

// A listed module counts as existing without its files being read. For others the lookup also
// fills the item cache, so a later `module_items` call is answered from there.
bool game_module_exists(GeneratorContext& context, std::string const& module) {
    if (context.module_files.contains(module)) {
        return true;
    }
    return module_items(context, module).has_value();
}

}  // namespace varneth::mod_api_gen
