/*
 * Builds the text of Rust `mod` declarations from the source tree, each with an absolute path to
 * its file. For area folders, candidates are gathered first, then each file's marker lines are
 * read for visibility, condition and name, and the results are collected in one sorted map. The
 * host, native hook and LAN action lists take simpler routes to similar lines. The first problem
 * met ends a call with an error and no partial list. Nothing is written and no state outlives a
 * call.
 */
#include "game_discovery/module_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::game_discovery {

namespace fs = std::filesystem;
namespace rs = rust_syntax;

namespace {

// A file-system failure as the module lists report it: the system's message and its
// error number, so a report from another machine still names the exact failure.
std::string io_error_text(std::error_code const& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string cfg_error_text(fs::path const& file, std::string_view message) {
    return fmt::format("{}: invalid game module cfg: {}", file.string(), message);
}

// A failure names its path before the system's message, so the report says which file it was.
Result<fs::path> canonical_file(fs::path const& path) {
    std::error_code error;
    // Resolves symbolic links and fails for a path that doesn't exist, so a module named by a
    // caller but absent on disk is refused here.
    fs::path out = fs::canonical(path, error);
    if (error) {
        return fail("{}: {}", path.string(), io_error_text(error));
    }
    return out;
}

// Paths and names go in as their bytes: the module walk that reads these lines finds files by them.
std::string module_line(fs::path const& file, std::string_view name) {
    return fmt::format("#[path = {}] mod {};\n", base::quoted_text(file.string()), name);
}

// Whether an impl block's self type is the single-segment path `Game`.
bool is_game_impl(rs::Node impl_block) {
    rs::Node type = impl_block.field("type");
    // Steps from `Game<...>` down to the bare name, so an impl with type arguments counts as well.
    if (type && type.is("generic_type")) {
        type = type.field("type");
    }
    return type && type.is("type_identifier") && type.text() == "Game";
}

// Looks at the file's top-level items for impl blocks of `Game`. With `shared` false a single such
// block is refused, even an empty one; with `shared` true its members are examined one by one.
Result<void> check_game_methods(fs::path const& file, bool shared) {
    auto text = TRY(base::read_whole_file(file));
    auto parsed = rs::parse_file(file.string(), std::move(text));
    if (!parsed) {
        // Cuts the file name and the two characters after it from the front of the parser's
        // message, which must therefore begin with them.
        return fail("{}", parsed.error().substr(file.string().size() + 2));
    }
    std::string const refusal = fmt::format("{}: put Game methods in an action area", file.string());
    for (auto const& item : rs::items_of((*parsed)->root())) {
        if (!item.node.is("impl_item") || !is_game_impl(item.node)) {
            continue;
        }
        if (!shared) {
            return fail("{}", refusal);
        }
        for (auto const& member : rs::items_of(item.node)) {
            bool function = member.node.is("function_item");
            std::string_view name = function ? member.node.field("name").text() : std::string_view();
            bool has_receiver = false;
            if (function) {
                for (rs::Node parameter : member.node.field("parameters").named_children()) {
                    rs::Node pattern = parameter.is("parameter") ? parameter.field("pattern") : rs::Node();
                    // A receiver comes in two forms: the short `self` or `&self`, and an ordinary
                    // parameter whose pattern is `self`, as in `self: Box<Self>`.
                    has_receiver = has_receiver || parameter.is("self_parameter") || (pattern && pattern.is("self"));
                }
            }
            // Only functions without a receiver and with one of these names may stay in the shared
            // file; a constant or other member is refused too.
            bool allowed = function && !has_receiver &&
                           (name == "vehicle_has_other_viewers" || name.starts_with("__fnr_"));
            if (!allowed) {
                return fail("{}", refusal);
            }
        }
    }
    return {};
}

bool is_one_of(std::string_view name, std::vector<std::string> const& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Result<std::vector<std::string>> list_area_files(fs::path const& area) {
    std::error_code error;
    fs::directory_iterator entries(area, error);
    if (error) {
        return fail("{}: {}", area.string(), io_error_text(error));
    }
    std::vector<std::string> stems;
    std::error_code walk;
    // A failed `increment` turns the iterator into the end iterator, so the loop just stops.
    // `walk` has to be tested afterwards, or a half-read folder would pass for a complete one.
    for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(walk)) {
        if (entry->path().extension() != ".rs") {
            continue;
        }
        std::string stem = entry->path().stem().string();
        if (stem == "mod") {
            continue;
        }
        // The stem becomes the module's default name, so it must already be usable as one.
        if (!rs::parse_identifier(stem)) {
            return fail("{}: the file name is not a Rust identifier", entry->path().string());
        }
        stems.push_back(stem);
    }
    if (walk) {
        return fail("{}: {}", area.string(), io_error_text(walk));
    }
    // The file system lists entries in no fixed order; sorting makes the order of the candidates
    // repeatable.
    std::sort(stems.begin(), stems.end());
    return stems;
}

// The first line of the text that begins with `prefix`, without it.
std::optional<std::string> marker(std::string_view text, std::string_view prefix) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Lets files with CRLF line ends match: `always\r` is read as `always`. Other trailing
        // characters stay, so `pub ` with a space isn't `pub`.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(prefix)) {
            return std::string(line.substr(prefix.size()));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Result<std::string> module_declaration(std::string const& candidate, fs::path const& file) {
    auto text = TRY(base::read_whole_file(file));
    std::string visibility = marker(text, "// game-module-visibility: ").value_or("");
    // No marker and an empty one both mean a private module, whose line then starts with a space:
    // ` mod chunk_tests;`.
    if (visibility != "" && visibility != "pub" && visibility != "pub(crate)") {
        return fail("{}: invalid game module visibility", file.string());
    }
    std::string condition;
    if (auto cfg = marker(text, "// game-module-cfg: ")) {
        // The value `always` gives no condition and, because a marker was found, also switches off
        // the `_tests` rule below.
        if (*cfg != "always") {
            // Parsed only to reject bad syntax; the text itself goes into the attribute unchanged.
            auto meta = rs::parse_meta(*cfg);
            if (!meta) {
                return fail("{}", cfg_error_text(file, meta.error()));
            }
            condition = fmt::format("#[cfg({})]\n", *cfg);
        }
    } else if (candidate.size() >= 6 && candidate.ends_with("_tests")) {
        condition = "#[cfg(test)]\n";
    }
    fs::path canonical = TRY(canonical_file(file));
    // The marker's name wins over the file's. It hasn't been checked yet, unlike the candidate, so
    // it is parsed before use.
    std::string name = marker(text, "// game-module-name: ").value_or(candidate);
    TRY(rs::parse_identifier(name));
    return fmt::format("{}#[path = {}]\n{} mod {};\n", condition, base::quoted_text(canonical.string()), visibility,
                       name);
}

}  // namespace

Result<std::vector<std::string>> discover_game_modules(fs::path const& folder,
                                                       std::vector<std::string> const& root_names) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), io_error_text(error));
    }
    // Keyed by candidate name across all areas, which both sorts the output and finds duplicates.
    // The declared name plays no part: a file `gpu.rs` declared as `graphics` is filed under
    // `gpu`.
    std::map<std::string, std::string> lines;
    std::error_code walk;
    for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(walk)) {
        fs::path path = entry->path();
        std::string name = path.filename().string();
        // Loose `.rs` files are accepted directly in the folder only if their stem is a root name,
        // and even then they give no line.
        if (path.extension() == ".rs") {
            if (is_one_of(path.stem().string(), root_names)) {
                continue;
            }
            return fail("{}: put game module roots in an area folder", path.string());
        }
        // Tested before the root names, so a folder such as `host` is treated as an area once it
        // holds the marker.
        if (fs::is_regular_file(path / ".game-area", error)) {
            std::vector<std::pair<std::string, fs::path>> candidates;
            for (auto const& stem : TRY(list_area_files(path))) {
                candidates.emplace_back(stem, path / (stem + ".rs"));
            }
            fs::directory_iterator inner(path, error);
            if (error) {
                return fail("{}: {}", path.string(), io_error_text(error));
            }
            std::error_code inner_walk;
            for (auto sub = fs::begin(inner); sub != fs::end(inner); sub.increment(inner_walk)) {
                // A subfolder counts as a module only if it has a `mod.rs`, and takes the folder's
                // name; other subfolders are passed over without an error.
                if (sub->is_directory(error) && fs::is_regular_file(sub->path() / "mod.rs", error)) {
                    std::string sub_name = sub->path().filename().string();
                    TRY(rs::parse_identifier(sub_name));
                    candidates.emplace_back(sub_name, sub->path() / "mod.rs");
                }
            }
            if (inner_walk) {
                return fail("{}: {}", path.string(), io_error_text(inner_walk));
            }
            for (auto const& [candidate, file] : candidates) {
                std::string line = TRY(module_declaration(candidate, file));
                // `emplace` leaves an existing key alone and reports it, which catches `blocks.rs`
                // beside `blocks/mod.rs` as well as the same stem in two areas.
                if (!lines.emplace(candidate, std::move(line)).second) {
                    return fail("duplicate game module {}", candidate);
                }
            }
            continue;
        }
        // Plain files that don't end in `.rs` fall through here and are ignored.
        if (entry->is_directory(error)) {
            if (is_one_of(name, root_names)) {
                continue;
            }
            return fail("{}: missing .game-area marker", path.string());
        }
    }
    if (walk) {
        return fail("{}: {}", folder.string(), io_error_text(walk));
    }
    std::vector<std::string> out;
    for (auto& [name, line] : lines) {
        out.push_back(std::move(line));
    }
    return out;
}

Result<std::string> game_module_list_text(fs::path const& folder, std::vector<std::string> const& root_names) {
    std::string out;
    for (auto const& line : TRY(discover_game_modules(folder, root_names))) {
        // Each declaration already ends in a line break, so joining needs no separator.
        out += line;
    }
    return out;
}

Result<std::string> game_host_module_lines(fs::path const& root) {
    fs::path folder = root / "crates" / "varneth-client" / "src" / "game" / "host";
    std::string out;
    for (std::string_view name : {"draw", "services"}) {
        fs::path file = TRY(canonical_file(folder / fmt::format("{}.rs", name)));
        out += fmt::format("#[path = {}] pub(crate) mod {};\n", base::quoted_text(file.string()), name);
    }
    return out;
}

Result<std::vector<fs::path>> native_hook_files(fs::path const& root) {
    fs::path folder = root / "crates" / "varneth-client" / "src" / "game" / "native_hooks";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return fail("{}: {}", folder.string(), io_error_text(error));
    }
    std::vector<fs::path> files;
    // `error` serves both the opening and the walk; it is clear at this point, so a value after
    // the loop comes from a failed step.
    for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(error)) {
        // `shared.rs` and `mod.rs` stay in this list; native_hook_module_lines leaves them out
        // later.
        if (entry->path().extension() == ".rs" && entry->path().filename() != "fire.rs") {
            files.push_back(entry->path());
        }
    }
    if (error) {
        return fail("{}: {}", folder.string(), io_error_text(error));
    }
    std::sort(files.begin(), files.end(), [](fs::path const& a, fs::path const& b) { return a.native() < b.native(); });
    return files;
}

Result<std::string> native_hook_module_lines(fs::path const& root) {
    auto files = TRY(native_hook_files(root));
    std::string out;
    for (auto const& file : files) {
        std::string stem = file.stem().string();
        if (stem.empty() || !base::is_valid_utf8(stem)) {
            return fail("{}: invalid native hook module name", file.string());
        }
        if (stem == "shared" || stem == "mod") {
            continue;
        }
        TRY(rs::parse_identifier(stem));
        out += module_line(TRY(canonical_file(file)), stem);
    }
    return out;
}

Result<std::string> lan_action_module_lines(fs::path const& folder, std::vector<std::string> const& areas) {
    std::vector<std::string> names = areas;
    // Added so that `mod.rs` is checked even though callers list only areas. `shared.rs` is
    // checked only if `areas` names it.
    names.emplace_back("mod");
    std::string out;
    for (auto const& name : names) {
        fs::path file = folder / (name + ".rs");
        if (name == "shared" || name == "mod") {
            // The flag picks the rule: `shared.rs` may keep the few permitted functions, `mod.rs`
            // no impl block of `Game` at all.
            TRY(check_game_methods(file, name == "shared"));
            continue;
        }
        out += module_line(TRY(canonical_file(file)), name);
    }
    return out;
}

}  // namespace varneth::game_discovery
