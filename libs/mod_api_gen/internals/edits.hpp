// The edits an internals run makes to an opened game source file, recorded as byte
// offsets and applied only when the whole run has succeeded: a widening makes a private
// or restricted declaration `pub`, a deprecation mark puts a `#[deprecated]` whose note
// names the internal in front of it (so each use of an internal in a mod shows up in the
// compiler's warnings). The visibility walk widens every struct, enum, union and trait
// definition of a freshly opened file, wherever it stands, `macro_rules!` transcribers
// included. One edit per start offset: a later one replaces an earlier one.
// Thread rule: plain functions over one run's records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/internals/records.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The visibility written on an item or member, or null.
rust_syntax::Node visibility_of(rust_syntax::Node item);

// `visibility` is the item's visibility node, null when none is written; `anchor` the
// token "pub " goes in front of when it is private.
void widen_visibility(SourceFile& file, rust_syntax::Node visibility, rust_syntax::Node anchor, std::string label);

// `first` is where the item's text starts (its first attribute or doc comment, else its
// visibility or keyword).
void add_deprecation_mark(SourceFile& file, std::vector<rust_syntax::Attribute> const& attributes,
                          rust_syntax::Node first, std::string_view kind, std::string_view path);

// Widens the type definitions of a freshly parsed file; fails with "restricted macro
// visibility" when a transcriber's `pub(...)` reads as no visibility.
Result<void> widen_type_definitions(SourceFile& file);

// The file's text with its edits applied: at one offset, an attribute before a widening.
std::string render_file_edits(SourceFile const& file);

}  // namespace varneth::mod_api_gen
