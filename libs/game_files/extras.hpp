// The extras file "varneth-extras.txt": lines of a key, a colon and a value, kept in
// Varneth's data folder and in each instance's game folder. The launcher writes "noAi",
// the switch that turns every AI feature off, and the wardrobe's cosmetics keys; every
// other line belongs to other writers (the game among them) and is kept as it stands.
// Every write of the launcher goes through `update_extras`, which holds the lock file
// "varneth-extras.txt.lock" beside it while it reads, composes and replaces the file
// whole, so two of the launcher's writers never lose each other's lines, and the game
// always finds whole lines under the file's name.
// Thread rule: any thread; writers wait for each other on the lock file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::core {

inline constexpr std::string_view k_extras_file_name = "varneth-extras.txt";

// Calls `visit(key, value)` for every line that has a colon, both trimmed of white
// space; LF ends a line and a CR before it belongs to the break.
void for_each_extras_entry(std::string_view text, std::function<void(std::string_view key, std::string_view value)> const& visit);

// What replace_extras_keys does with the lines that hold no colon.
enum class UnkeyedLines { Kept, Dropped };

// Every line of `text` whose key is not in `dropped`, as it stands and ended by LF
// (lines without a colon kept or dropped as `unkeyed` says), then `appended` as it stands.
std::string replace_extras_keys(std::string_view text, std::initializer_list<std::string_view> dropped,
                                std::string_view appended, UnkeyedLines unkeyed = UnkeyedLines::Kept);

// The one writer of the folder's extras file. Under the lock, `compose` gets the file's
// text (nothing when there is no file) and answers the new text, or nothing to leave
// the file as it is. A file that cannot be read, or is not UTF-8, is never touched: its
// failure is returned. The folder is created when missing.
Result<void> update_extras(std::filesystem::path const& folder,
                           std::function<std::optional<std::string>(std::optional<std::string_view> old)> const& compose);

// True when a "noAi" line of the text says "true"; the first such line wins.
bool parse_no_ai(std::string_view text);

// Every line of `text` whose key is not "noAi", each ended by LF, then "noAi:true" or
// "noAi:false" and LF.
std::string build_extras_text(std::string_view text, bool no_ai);

// Whether the No AI switch is on in the folder's extras file. Never fails: a missing,
// unreadable or non-UTF-8 file means off.
bool read_extras(std::filesystem::path const& folder);

// Makes the folder's extras file say `no_ai`, keeping its other lines. Without a file,
// off writes nothing. A file that cannot be read, or is not UTF-8, is left unchanged
// and its failure returned.
Result<void> write_extras(std::filesystem::path const& folder, bool no_ai);

}  // namespace varneth::core
