// The internals index of a staged game source: which game items native mods may use,
// made reachable in the source and recorded with their signatures and hashes, so that a
// native build can later tell whether an internal a mod uses still exists unchanged.
// Requests come from the game's own `game` tree and entry module, from the internals
// list (crates/varneth-mod-api-gen/internals.txt) and from the modules that declare
// functions other crates mark replaceable; the traits those replaceable methods name,
// and every outside type the collected signatures name (a shape), are made reachable
// too, or the shape is left opaque with why. Source files are rewritten only when the
// whole index was built, each at most once.
// Thread rule: the caller's thread, which indexes the game's modules with a few helper
// threads; files are read and written on it. Indexing reads files only,
// so other readers of the same tree may run beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/internals/records.hpp"

namespace varneth::mod_api_gen {

inline constexpr std::string_view k_internals_list = "crates/varneth-mod-api-gen/internals.txt";

struct InternalsOutcome {
    std::vector<InternalEntry> entries;  // by (path, kind, cfg)
    std::set<std::string> trait_owner_paths;
    std::map<std::string, std::uint64_t> widenings;  // label -> edits in the files written
    std::uint64_t files_written = 0;
};

// The builder of a whole run over `root`; the list text's lines are named "{list_name}:{line}".
Result<InternalsBuilder> index_game_internals(std::filesystem::path const& root, std::string_view list_name,
                                              std::string_view list_text, bool mark_deprecated);

// Reads the internals list and indexes; reads files, writes none. Staging runs other
// read-only work beside it and writes only once both succeeded.
Result<InternalsBuilder> index_listed_internals(std::filesystem::path const& root, bool mark_deprecated);

// A source file's text with the builder's edits applied.
struct EditedFile {
    std::filesystem::path path;
    std::string text;
};

// Every source file of the builder that has edits, rendered, in the builder's order.
std::vector<EditedFile> render_internals_edits(InternalsBuilder const& builder);

// Writes the rendered files, each once.
Result<void> write_internals_edits(std::filesystem::path const& root, std::vector<EditedFile> const& rendered);

// The builder's entries, trait owners and edit counts, its files being written apart.
InternalsOutcome internals_outcome(InternalsBuilder builder);

// Reads the internals list, indexes, and writes every source file that has edits.
Result<InternalsOutcome> widen_game_internals(std::filesystem::path const& root, bool mark_deprecated);

}  // namespace varneth::mod_api_gen
