// The small operations every carried file leans on: the old plural folder layout of
// data packs and its conversion, JSON read leniently (a byte-order mark, `//`, `#` and
// block comments) and written pretty, the JSON tree's key removal, TOML string
// quoting, the tests on ids and names a carry makes, tag merging and the reference
// walk. Files land only beneath a package folder through `RootWriter`, which follows
// no link and refuses every name that could leave the folder.
// Thread rule: pure functions; a writer belongs to one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::port_pack::carry {

using Json = nlohmann::ordered_json;

// Whether most of the jar's data entries sit in the old plural folders ("recipes",
// "tags/blocks" ...) rather than in the singular ones.
bool uses_old_layout(std::span<std::string const> names);

// The entry's name in the singular layout, or none when it has no old folder.
std::optional<std::string> new_layout_path(std::string_view name);

// The bytes with `//`, `#` and `/* */` comments outside strings removed; a block
// comment leaves one space.
std::string strip_json_comments(std::string_view bytes);

// A mod's JSON, a leading byte-order mark dropped, read as it is or else without its
// comments; none when neither parses (or it nests deeper than 128 levels).
std::optional<Json> parse_json_lenient(std::string_view bytes);

// The bytes as one JSON value, nothing before or after it, at most 128 levels deep.
std::optional<Json> parse_json_strict(std::string_view bytes);

// Two spaces a level, keys in the tree's own order, no line break at the end.
std::string pretty_json_bytes(Json const& value);

// The tree's key removal: the object's last key moves into the removed key's place.
// False when the key was absent or the value is not an object.
bool remove_key(Json& object, std::string_view key);
// The same, giving the removed value.
std::optional<Json> take_key(Json& object, std::string_view key);

// The text's parts between separators, empty ones kept.
std::vector<std::string_view> split_text(std::string_view text, char separator);

// A kind name with the optional "minecraft:" prefix taken off.
std::string_view without_minecraft(std::string_view kind);

// Each text as a TOML string value, in order.
std::vector<std::string> toml_string_literals(std::span<std::string const> texts);

// Sets the object's `values` to `first` then `second`, in place where it stands.
Json& merge_tag_values(std::vector<Json> const& first, std::vector<Json> const& second, Json& tag);

// The names reached from the roots (keys nobody refers to), the roots left out.
std::set<std::string> reachable_from_roots(std::map<std::string, std::set<std::string>> const& references);

// The namespace of a mod id of 1 to 64 bytes of [a-z0-9_-], hyphens made underscores.
std::optional<std::string> mod_namespace(std::string_view mod_id);

// Whether `data/{ns}/worldgen/structure/{path}.json` of the id exists under the folder.
bool structure_file_exists(std::filesystem::path const& folder, std::string_view id);

// A file about to go into the package, as a regular file of mode 0644: nothing, or
// "{path}: unsupported executable file in a content mod" for a program or script by
// its name or first bytes ("#![" is no interpreter line and passes), by
// `classify_package_file`.
std::optional<std::string> check_content_file(std::string_view path, std::string_view bytes);

// Writes beneath one folder and nowhere else. A name passes `check_relative_path`
// before anything is made; folders are made and opened one part at a time without
// following links, so a link planted inside the package can't carry a write outside.
// Failures read "{path}: {error}".
class RootWriter {
public:
    explicit RootWriter(std::filesystem::path root) : m_root(std::move(root)) {}

    std::filesystem::path const& root() const { return m_root; }

    // Creates or truncates `{root}/{name}` and writes the bytes whole.
    Result<void> write_file_creating_dirs(std::string_view name, std::string_view bytes) const;
    // `{folder}/{name}.json`, pretty.
    Result<void> write_json_file(std::string_view folder, std::string_view name, Json const& value) const;

private:
    std::filesystem::path m_root;
};

}  // namespace varneth::port_pack::carry
