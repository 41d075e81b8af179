// The mod index's records built straight from its text, without a JSON tree in
// between: the quick road of the index's whole read. It gives the records the tree
// reader gives for every document it takes, and gives up (nothing) on anything else
// or anything unusual: a record in its array form, a field of an unexpected form, a
// key given twice, text the quick JSON road would not take. The tree reader then
// reads the document and words the refusal, so every error sentence keeps one author.
// Thread rule: a pure function on the calling thread.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::mod_package::index::detail {

// The whole document's records, before any of the loader's checks.
std::optional<Index> read_index_direct(std::string_view document);

// The tree road alone: the document parsed whole, then its records read from the
// tree, with its refusals. Whatever the road above gives equals what this gives; the
// index's fuzz target holds the two to that.
Result<Index> read_index_by_tree(std::string_view document);

}  // namespace varneth::mod_package::index::detail
