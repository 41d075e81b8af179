/*
 * Helpers for the files carried into a package: parsing and writing JSON, moving data pack paths
 * to the new folder names, small edits of objects and tags, and a writer bound to one root folder.
 * Lenient parsing is the strict parser tried a second time on text without comments, and both
 * layout functions work from one table of folder names. JSON on its way out is formatted first and
 * then goes through the same checked write as other bytes. Names taken from a mod are tested as
 * relative paths before they touch the disk.
 */
#include "port_pack/carry/carried_files.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <fmt/format.h>
#include <utility>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port_pack::carry {

namespace {

namespace fs = std::filesystem;

// The old plural folders of data packs and their singular names, in the order tried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> k_layout_folders{{
    {"recipes", "recipe"},
    {"loot_tables", "loot_table"},
    {"structures", "structure"},
    {"advancements", "advancement"},
    {"predicates", "predicate"},
    {"item_modifiers", "item_modifier"},
    {"functions", "function"},
    {"tags/blocks", "tags/block"},
    {"tags/items", "tags/item"},
    {"tags/entity_types", "tags/entity_type"},
    {"tags/fluids", "tags/fluid"},
    {"tags/game_events", "tags/game_event"},
    {"tags/functions", "tags/function"},
}};

// The parser counts the outermost bracket as depth 0, so 128 nested levels pass and the 129th is
// refused.
constexpr int k_max_json_depth = 128;

// Carries no data: it is thrown by the parser callback and caught in the same function, so it
// never reaches a caller.
struct TooDeep {};

}  // namespace

std::optional<Json> parse_json_strict(std::string_view bytes) {
    // A hostile file of nested brackets must not exhaust the stack of the recursive
    // tree builder; the parser stops at the first bracket past the limit.
    auto limit = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= k_max_json_depth) {
            // Returning false would make the parser drop this value and read on, so an exception
            // is used to leave the parse at once.
            throw TooDeep{};
        }
        return true;
    };
    try {
        // The last argument turns off the parser's exceptions. A syntax error then shows up as a
        // discarded value, tested below.
        auto value = Json::parse(bytes.begin(), bytes.end(), limit, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    } catch (TooDeep const&) {
        return std::nullopt;
    }
}

// Counts the files under old and new folder names and lets the majority decide; a tie, or no known
// folder at all, counts as the new layout.
bool uses_old_layout(std::span<std::string const> names) {
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (auto const& name : names) {
        auto parts = split_text(name, '/');
        // Needs at least "data", a namespace, a folder and a file name. Names that end in a slash
        // are folders and don't count.
        if (parts.size() <= 3 || parts[0] != "data" || name.ends_with('/')) {
            continue;
        }
        std::string folder(parts[2]);
        // Tag folders are two parts deep in the table, so "data/m/tags/blocks/x.json" is counted
        // as "tags/blocks".
        if (folder == "tags" && parts.size() > 4) {
            folder += "/" + std::string(parts[3]);
        }
        for (auto const& [old_name, new_name] : k_layout_folders) {
            old_count += folder == old_name;
            new_count += folder == new_name;
        }
    }
    return old_count > new_count;
}

// "data/m/recipes/a/b.json" becomes "data/m/recipe/a/b.json". Nothing is returned for a name that
// needs no move, which includes those already in the new layout.
std::optional<std::string> new_layout_path(std::string_view name) {
    if (!name.starts_with("data/") || name.size() <= 5 || name.ends_with('/')) {
        return std::nullopt;
    }
    auto slash = name.find('/', 5);
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    auto name_space = name.substr(5, slash - 5);
    auto after = name.substr(slash + 1);
    for (auto const& [old_name, new_name] : k_layout_folders) {
        // The slash right after the old name keeps "recipes_extra/x.json" from matching "recipes".
        // The size test makes that index valid and demands a name after the slash.
        if (after.size() > old_name.size() + 1 && after.starts_with(old_name) && after[old_name.size()] == '/') {
            return fmt::format("data/{}/{}/{}", name_space, new_name, after.substr(old_name.size() + 1));
        }
    }
    return std::nullopt;
}

std::string strip_json_comments(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c == '"') {
            out.push_back(c);
            ++i;
            while (i < bytes.size()) {
                char inner = bytes[i++];
                out.push_back(inner);
                // The character after a backslash is copied with it, so an escaped quote doesn't
                // end the string.
                if (inner == '\\' && i < bytes.size()) {
                    out.push_back(bytes[i++]);
                } else if (inner == '"') {
                    break;
                }
            }
        } else if (c == '#' || bytes.substr(i).starts_with("//")) {
            auto line_feed = bytes.find('\n', i);
            // Stops at the line feed, not after it, so the line break is still copied and the line
            // count stays the same.
            i = line_feed == std::string_view::npos ? bytes.size() : line_feed;
        } else if (bytes.substr(i).starts_with("/*")) {
            auto end = bytes.find("*/", i + 2);
            i = end == std::string_view::npos ? bytes.size() : end + 2;
            out.push_back(' ');
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// The text is tried as it is first, so valid JSON is never rewritten. The second try forgives
// comments and nothing else; a trailing comma still fails.
std::optional<Json> parse_json_lenient(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    if (auto value = parse_json_strict(bytes)) {
        return value;
    }
    return parse_json_strict(strip_json_comments(bytes));
}

std::string pretty_json_bytes(Json const& value) {
    // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default one would
    // throw.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Removes a key and hands back its value, moving the last key into the gap: taking b from a, b, c,
// d leaves a, d, c. References into the object must not be used afterwards, as it may have been
// rebuilt.
std::optional<Json> take_key(Json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    Json removed = std::move(*found);
    auto last = std::prev(object.end());
    if (found == last) {
        object.erase(found);
        return removed;
    }
    // The ordered map shifts on erase; rebuild it with the last key in the hole.
    Json rebuilt = Json::object();
    std::string last_key = last.key();
    // The loop ends before the last member, because that one has already been moved into the gap.
    for (auto it = object.begin(); it != last; ++it) {
        if (it == found) {
            rebuilt[last_key] = std::move(*last);
        } else {
            rebuilt[it.key()] = std::move(*it);
        }
    }
    object = std::move(rebuilt);
    return removed;
}

// Gives at least one part, even for empty text, and keeps empty parts: "a,,b" gives "a", "" and
// "b". The views point into `text`, which must outlive them.
std::vector<std::string_view> split_text(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Has the same effect on key order as take_key, and is false when the value is no object or lacks
// the key.
bool remove_key(Json& object, std::string_view key) { return take_key(object, key).has_value(); }

std::string_view without_minecraft(std::string_view kind) {
    if (kind.size() >= 10 && kind.starts_with("minecraft:")) {
        kind.remove_prefix(10);
    }
    return kind;
}

std::vector<std::string> toml_string_literals(std::span<std::string const> texts) {
    std::vector<std::string> literals;
    literals.reserve(texts.size());
    for (auto const& text : texts) {
        literals.push_back(base::toml::basic_string(text));
    }
    return literals;
}

// Joins the lists in order without removing duplicates. The "values" the tag had are replaced, its
// other keys stay, and the reference returned is the tag passed in.
Json& merge_tag_values(std::vector<Json> const& first, std::vector<Json> const& second, Json& tag) {
    Json values = Json::array();
    for (auto const& value : first) {
        values.push_back(value);
    }
    for (auto const& value : second) {
        values.push_back(value);
    }
    tag["values"] = std::move(values);
    return tag;
}

// Roots are the names that nothing refers to, and they are not part of the result themselves. With
// a to b, b to c and d to d, the root is a and the result is b and c. A loop that no root leads
// into stays out, as d does here.
std::set<std::string> reachable_from_roots(std::map<std::string, std::set<std::string>> const& references) {
    std::set<std::string> referred;
    for (auto const& [name, targets] : references) {
        referred.insert(targets.begin(), targets.end());
    }
    std::set<std::string> reached;
    std::deque<std::string> pending;
    for (auto const& [name, targets] : references) {
        if (!referred.contains(name)) {
            pending.push_back(name);
        }
    }
    while (!pending.empty()) {
        auto name = std::move(pending.front());
        pending.pop_front();
        auto found = references.find(name);
        if (found == references.end()) {
            continue;
        }
        for (auto const& target : found->second) {
            // Queued only on first sight, which is what ends the walk when references form a loop.
            if (reached.insert(target).second) {
                pending.push_back(target);
            }
        }
    }
    return reached;
}

// Allows 1 to 64 characters from a-z, 0-9, "_" and "-", and turns the dash into an underscore:
// "my-mod" gives "my_mod". One other character, a capital letter included, means no namespace.
std::optional<std::string> mod_namespace(std::string_view mod_id) {
    if (mod_id.empty() || mod_id.size() > 64) {
        return std::nullopt;
    }
    std::string name_space;
    for (char c : mod_id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
            return std::nullopt;
        }
        name_space.push_back(c == '-' ? '_' : c);
    }
    return name_space;
}

// The id "m:tower" is looked up as "data/m/worldgen/structure/tower.json". An id without a colon
// is false, and so is a path that can't be examined for whatever reason.
bool structure_file_exists(fs::path const& folder, std::string_view id) {
    auto colon = id.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    auto relative = fmt::format("data/{}/worldgen/structure/{}.json", id.substr(0, colon), id.substr(colon + 1));
    // The id comes from a mod's files: only a plain relative name is looked up.
    if (!check_relative_path(relative)) {
        return false;
    }
    struct stat info {};
    return ::stat((folder / relative).c_str(), &info) == 0;
}

// Returns the reason for refusing a file, or nothing when it is accepted. The mode passed on is a
// fixed one for a regular file, so the path and at most the first four bytes decide.
std::optional<std::string> check_content_file(std::string_view path, std::string_view bytes) {
    using mod_package::manifest::PackageFileKind;
    switch (mod_package::manifest::classify_package_file(path, 0100644, bytes.substr(0, 4))) {
        case PackageFileKind::DataFile: return std::nullopt;
        case PackageFileKind::UnsupportedFileType: return std::string(path) + ": unsupported file type in a content mod";
        case PackageFileKind::Executable: return std::string(path) + ": unsupported executable file in a content mod";
    }
    return std::nullopt;
}

// Walks down from the root one folder at a time, opening each part relative to the folder already
// held. Below the root no symbolic link is followed, so a link placed there makes the write fail
// and can't lead it elsewhere. The root itself may be a link.
Result<void> RootWriter::write_file_creating_dirs(std::string_view name, std::string_view bytes) const {
    auto path = m_root / name;
    // Comes before anything is created, so a refused name leaves no folders behind.
    if (auto checked = check_relative_path(name); !checked) {
        return fail("{}: {}", path.native(), checked.error());
    }
    if (auto made = base::create_folders(m_root); !made) {
        return made;
    }
    base::UniqueFd folder(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return fail(base::path_error(m_root, errno));
    }
    auto parts = split_text(name, '/');
    fs::path reached = m_root;
    // Stops one short, as the last part is the file name.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string part(parts[i]);
        reached /= part;
        // An existing entry is fine at this point. Whether it really is a folder is settled by the
        // openat that follows.
        if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(base::path_error(reached, errno));
        }
        base::UniqueFd next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return fail(base::path_error(reached, errno));
        }
        folder = std::move(next);
    }
    std::string file(parts.back());
    // An existing file is emptied and written anew, while a symbolic link in its place is an
    // error.
    base::UniqueFd out(::openat(folder.get(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) {
        return fail(base::path_error(path, errno));
    }
    if (auto written = base::write_all(out.get(), bytes); !written) {
        return fail("{}: {}", path.native(), written.error());
    }
    return {};
}

// The folder and name are joined first, so the path check covers both.
Result<void> RootWriter::write_json_file(std::string_view folder, std::string_view name, Json const& value) const {
    return write_file_creating_dirs(fmt::format("{}/{}.json", folder, name), pretty_json_bytes(value));
}

}  // namespace varneth::port_pack::carry
