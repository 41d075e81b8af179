/*
 * Replaces `include!` lines in game sources with the module lists a build would have generated.
 * The text is parsed to find top-level includes, each matching line selects a list, and the list's
 * absolute `path` values are cut down to the including file's folder before the list takes the
 * line's place. One entry point returns the result as a parsed tree and another writes it back
 * over the files on disk. Lists are computed from the folders on disk, so the given path must be
 * the file's real place even when its text is passed in.
 */
#include "mod_api_gen/game_modules.hpp"

#include <fmt/format.h>

#include <system_error>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "game_discovery/module_lists.hpp"
#include "mod_api_gen/declarations.hpp"
#include "mod_api_gen/host_glue.hpp"
#include "mod_api_gen/replace.hpp"
#include "base/files.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;
namespace rs = rust_syntax;
using detail::ModuleList;

namespace {

// Lines are compared with these texts character by character, so an include with different spacing
// is not recognised and stays as written.
constexpr std::pair<std::string_view, ModuleList> k_include_lines[] = {
    {R"(include!(concat!(env!("OUT_DIR"), "/game_modules.rs"));)", ModuleList::Game},
    {R"(include!(concat!(env!("OUT_DIR"), "/native_hook_modules.rs"));)", ModuleList::NativeHooks},
    {R"(include!(concat!(env!("OUT_DIR"), "/lan_action_modules.rs"));)", ModuleList::LanActions},
    {R"(include!(concat!(env!("OUT_DIR"), "/game_host_modules.rs"));)", ModuleList::GameHost},
};

// The workspace root of a source file six folders down (crates/varneth-client/src/game/x/f.rs).
Result<fs::path> sixth_ancestor(fs::path const& path, std::string_view shortage) {
    std::error_code error;
    // Resolves links and needs the file to exist; a missing file is reported here, before any
    // folder is counted.
    fs::path at = fs::canonical(path, error);
    if (error) {
        return fail("{}: {}", path.string(), error.message());
    }
    // For `/w/crates/varneth-client/src/game/x/f.rs` the six steps give `x`, `game`, `src`,
    // `varneth-client`, `crates` and then `/w`.
    for (int step = 0; step < 6; ++step) {
        // The parent of `/` is `/` again, so without this test a file too near the top would
        // quietly yield the file system root. `/a/b.rs` stops here at its third step.
        if (!at.has_relative_path()) {
            return fail("{}", shortage);
        }
        at = at.parent_path();
    }
    return at;
}

// The host modules' declarations, then the game's host glue in a `generated` block
// (written even when the glue is empty).
Result<std::string> game_host_module_list(fs::path const& root) {
    auto lines = TRY(game_discovery::game_host_module_lines(root));
    // The vocabulary's rerun lines matter to a build script only.
    auto glue = TRY(generate_host_glue(root, [](std::string_view) {}));
    return fmt::format("{}mod generated {{\n{}\n}}\n", lines, glue);
}

}  // namespace

namespace detail {

Result<std::string> module_list_text(ModuleList list, fs::path const& path) {
    switch (list) {
        case ModuleList::Game: {
            fs::path folder = path;
            // `src/game.rs` becomes `src/game`, the folder that holds the file's submodules.
            folder.replace_extension();
            return game_discovery::game_module_list_text(folder, {"native_hooks", "host", "creatures"});
        }
        case ModuleList::GameHost: {
            auto root = TRY(sixth_ancestor(path, "game host source outside the game tree"));
            return game_host_module_list(root);
        }
        case ModuleList::NativeHooks: {
            auto root = TRY(sixth_ancestor(path, "native hook source outside the game tree"));
            return game_discovery::native_hook_module_lines(root);
        }
        case ModuleList::LanActions: {
            if (!path.has_parent_path()) {
                return fail("LAN actions source has no parent");
            }
            fs::path folder = path.parent_path();
            // Not passed up with `TRY`, so that the folder can be put in front of the message.
            auto areas = read_declaration_folder(folder);
            if (!areas) {
                return fail("{}: {}", folder.string(), areas.error().message());
            }
            return game_discovery::lan_action_module_lines(folder, *areas);
        }
    }
    // Reached only by a value outside the four enumerators, since each case returns.
    return fail("unknown module list");
}

Result<std::string> relative_module_paths(fs::path const& path, std::string_view list) {
    if (!path.has_parent_path()) {
        return fail("game source has no parent");
    }
    std::error_code error;
    // List paths are compared with this resolved folder, so they must spell it the same way, with
    // links already followed.
    fs::path folder = fs::canonical(path.parent_path(), error);
    if (error) {
        return fail("{}: {}", path.string(), error.message());
    }
    auto file = rs::parse_file_with_errors("module list", std::string(list));
    if (auto message = rs::first_error(file->root())) {
        return fail("{}", *message);
    }
    rs::Rewrites rewrites;
    for (auto const& item : rs::items_of(file->root())) {
        if (!item.node.is("mod_item")) {
            continue;
        }
        for (auto const& attribute : item.attributes) {
            // Other attributes, such as `cfg (test)`, and a `path` without a string value are
            // skipped and printed as they were.
            rs::Node value = attribute.value();
            if (attribute.single_identifier() != "path" || !value) {
                continue;
            }
            auto text = rs::string_value(value);
            if (!text) {
                continue;
            }
            fs::path full(*text);
            // Compares whole path components, so `/s/src2/a.rs` does not count as inside `/s/src`.
            // For the folder `/s/src` and `/s/src/game/world/chunk.rs` the folder runs out first,
            // and the loop below joins the rest to `game/world/chunk.rs`.
            auto [folder_end, full_at] = std::mismatch(folder.begin(), folder.end(), full.begin(), full.end());
            if (folder_end != folder.end()) {
                return fail("prefix not found");
            }
            fs::path relative;
            for (; full_at != full.end(); ++full_at) {
                relative /= *full_at;
            }
            rewrites.replace(value, {rs::literal(base::quoted_text(relative.string()))});
        }
    }
    // Printing from tokens drops the line layout: the list comes back on one line with no line
    // break at its end.
    return rs::print(rs::tokens_of(file->root(), rewrites));
}

}  // namespace detail

Result<std::string> write_game_module_lists(fs::path const& path, std::string_view text) {
    // A plain search over the whole text, comments and nested modules included. It only decides
    // whether parsing is needed, so a text without the lines is returned untouched even if it
    // would not parse.
    bool any = false;
    for (auto const& [line, list] : k_include_lines) {
        any = any || text.find(line) != std::string_view::npos;
    }
    if (!any) {
        return std::string(text);
    }
    auto file = rs::parse_file_with_errors(path.string(), std::string(text));
    if (auto message = rs::first_error(file->root())) {
        return fail("{}", *message);
    }
    std::vector<std::string_view> lines;
    // Each piece keeps its own line ending, and a last line without one is kept too, so joining
    // the pieces gives back the input exactly.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    // The views in `lines` stay as they were for matching while the results go into `replaced`. A
    // list fills a single slot, so later line numbers still fit.
    std::vector<std::string> replaced(lines.begin(), lines.end());
    for (auto const& item : rs::items_of(file->root())) {
        rs::Node macro = item.node.is("macro_invocation") ? item.node.field("macro") : rs::Node();
        if (!macro || !macro.is("identifier") || macro.text() != "include") {
            continue;
        }
        // The parser counts lines from 1, the vector from 0.
        std::uint32_t index = macro.start().line - 1;
        std::string_view line = lines[index];
        // Only the line ending is taken off. A leading space or a trailing comment makes the line
        // differ from the table, and it is left alone.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        for (auto const& [include, list] : k_include_lines) {
            if (line == include) {
                auto list_text = TRY(detail::module_list_text(list, path));
                // The slot held the line ending as well, so the following line continues right
                // after the list's last `;`.
                replaced[index] = TRY(detail::relative_module_paths(path, list_text));
            }
        }
    }
    std::string out;
    for (auto const& line : replaced) {
        out += line;
    }
    return out;
}

// Parses the expanded text, so positions in the tree refer to that text and not to the file on
// disk.
Result<rs::SharedFile> parse_game_source_file(fs::path const& path, std::string text) {
    auto expanded = TRY(write_game_module_lists(path, text));
    return rs::parse_file(path.string(), std::move(expanded));
}

Result<void> expand_game_module_files(fs::path const& root) {
    fs::path source = root / "crates" / "varneth-client" / "src";
    // The modules are gathered once, before the first write.
    auto modules = TRY(game_module_file(source, mod_source::CfgGated::Keep));
    for (auto const& module : modules) {
        auto text = TRY(base::read_whole_file(module.file));
        auto expanded = TRY(write_game_module_lists(module.file, text));
        // Unchanged files are not written, which keeps their modification times. A second run
        // finds no include lines and writes nothing. If a later file fails, those already written
        // stay expanded.
        if (expanded != text) {
            TRY(write_inside_root(root, module.file, expanded));
        }
    }
    return {};
}

}  // namespace varneth::mod_api_gen
