// The per-item step of an internals run: one item of a game module becomes an entry
// (its path, kind, cfg text, signature and hash) with its references, is made `pub`
// and, on request, marked deprecated; with the members flag the fields of structs,
// unions and enum variants, the members of inherent impl blocks and the items of inline
// modules follow. Test code is passed over; nothing here fails or reads a file.
// Signatures of types are copies without what doesn't change what mods can use: doc
// comments, most attributes, visibilities, test-only fields and variants, trait bodies.
// Thread rule: one run's builder on its thread.
#pragma once

#include <cstddef>
#include <string>

#include "mod_api_gen/internals/records.hpp"
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

// `file` is the position of the item's file in the builder's list.
void index_item(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                rust_syntax::Item const& item, bool members);

// One member of an inherent impl block, under `owner` (the module path and the self
// type's text).
void index_impl_member(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                       std::string const& owner, rust_syntax::Node impl_block, rust_syntax::Item const& member);

// "{module}::{Name}<'_,T,N>": the type with its generic parameters as a type, lifetimes
// erased, spaces removed.
std::string owner_type_text(std::string const& module_path, std::string_view name, rust_syntax::Node generics);

// The tokens of a type declaration as its signature, or none for another item.
std::optional<rust_syntax::Tokens> signature_copy(rust_syntax::Item const& item);

}  // namespace varneth::mod_api_gen
