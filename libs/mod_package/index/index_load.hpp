// Reading Varneth's mod index document and loading it into the index the launcher uses.
//
// The document is read in two passes: first only its schema, every other key scanned
// but not built, so that a document of a newer schema is refused after one cheap
// scan; then the whole record. A break of the reading rules (a missing required key, a
// key given twice, a value of the wrong form, an unknown key in a native binary)
// makes the whole document unreadable. Loading then checks every project, version and
// withdrawal and drops what fails, recording each with its reason in `skipped`; the
// other entries stay usable. The index carries no signature of its own: trust comes
// from the projects' keys and their files' signatures.
// Thread rule: pure functions over values the caller owns; any thread. A long list of
// projects is read on up to four threads of their own, joined before they return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_package::index {

struct IndexHead {
    std::uint32_t schema = 0;
};

// The schema alone; the rest of the document must still be well-formed JSON.
Result<IndexHead> read_index_head(std::string_view document);

// The whole document; `skipped` is empty.
Result<Index> read_index(std::string_view document);

// Both passes, the schema decision and the entry checks. `local_source` is true when
// the document came from a local file; its version files may then be "file:///".
// Failures: "not a mod index: {error}", "the mod index is schema {n}; this build reads
// 1: update Varneth", "mod index: {error}".
Result<Index> load_index(std::string_view document, bool local_source);

// The first project of that exact id, or nullptr.
Project const* find_project(Index const& index, std::string_view id);

// A keep-only pass over the projects: a project whose id is counted more than once is
// dropped ("{id}: listed twice"), as is one that fails its own rules.
bool keep_unique_signed_project(Project const& project, std::unordered_map<std::string, std::size_t> const& id_counts,
                                std::vector<SkippedEntry>& refusals);

// Removes, keeping the others' order, every project left without a version
// ("{id}: has no version this Varneth can use").
void drop_projects_without_versions(std::vector<Project>& projects, std::vector<SkippedEntry>& refusals);

}  // namespace varneth::mod_package::index
