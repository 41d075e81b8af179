// The extras file "varneth-extras.txt": lines of a key, a colon and a value, kept in
// Varneth's data folder and in each instance's game folder. The launcher owns one key,
// "noAi", the switch that turns every AI feature off; every other line belongs to
// other writers and is kept as it stands.
// Thread rule: any thread; no lock is taken, so two writers at once leave the last text.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace varneth::core {

inline constexpr std::string_view k_extras_file_name = "varneth-extras.txt";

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
