// The generator's walks over Rust signatures and types: whether a signature names a
// path through `Self`, types with their lifetimes erased (every one, or all but
// `'static`), the function-pointer type of a signature, and the signature pieces the
// replace pass and the host glue share (receiver, typed parameters, forwarded names).
// The walks never enter a macro's tokens or an attribute's list-form arguments; they
// answer or rewrite a copy and refuse nothing.
// Thread rule: plain functions over read-only trees; any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

using rust_syntax::Node;
using rust_syntax::Rewrites;
using rust_syntax::Tokens;

// --- signatures ------------------------------------------------------------------------

// The tokens of a function's signature: qualifiers, `fn`, name, generics, parameters,
// return type and where clause, without attributes or body. The visibility is left out
// by design: a signature has none (`pub fn f()` and `fn f()` hash alike).
Tokens signature_tokens(Node function, Rewrites const& rewrites = {});
// The signature again as a tree: the tokens printed and parsed as `... ;`.
Result<rust_syntax::Piece> reparse_signature(Tokens const& signature);

// The `self` parameter of a function, or null.
Node receiver(Node function);
struct TypedParameter {
    Node pattern;
    Node type;
    Node parameter;
};
// Whether the receiver is declared `mut` (`&mut self`, `mut self`).
bool receiver_is_mut(Node self);
// The name node of a trait path's last segment (through generic arguments and `Fn(..)`
// sugar), and whether that segment carries arguments.
struct TraitSegment {
    Node name;
    bool has_arguments = false;
};
TraitSegment trait_last_segment(Node trait);

// The attributes whose path is exactly the identifier `access`, in source order.
std::vector<rust_syntax::Attribute> access_attributes(std::vector<rust_syntax::Attribute> const& attributes);

// The typed parameters in order, the receiver left out.
std::vector<TypedParameter> typed_parameters(Node parameters);
// The names of the parameters after the first (the receiver), for forwarding a call of
// method `m`; "{m}: unexpected receiver" when one of them is a receiver, "{m}:
// unsupported argument" when a pattern is not an identifier.
Result<std::vector<std::string>> parameter_names(std::string_view m, Node parameters);
// An identifier's text with a leading "r#" removed.
std::string unraw_ident_text(std::string_view identifier);

// --- Self paths --------------------------------------------------------------------------

// Whether any path in the signature has two or more segments and begins with `Self`.
// The walk covers generics, where clause, parameters and return type, with the
// expressions inside them; not attributes of the function, its visibility or body.
bool signature_names_self_path(Node function);
// The same question about a signature held as tokens (parsed again first); a copy that
// does not parse answers false.
bool signature_names_self_path(Tokens const& signature);

// The first path of the signature with two or more segments that begins with `Self`,
// printed without spaces (`Self::Item`), or nothing.
std::optional<std::string> first_self_path_text(Node function);

// The rewrite of a trait impl's `Self::X`, where X is an associated type or constant the
// impl block defines, into `<SelfType as TraitPath>::X` (X keeping its arguments), the
// self type and trait as the impl header writes them. Paths with a qualified self, of
// other lengths or naming other items stay.
struct SelfQualifier {
    Tokens self_type;
    Tokens trait_path;
    std::set<std::string> associated;
};
// The name of one member of an impl block when it is an associated constant or type;
// nothing for functions, macro invocations and unparsed members.
std::optional<std::string> associated_item_name(Node member);
// The associated type and constant names an impl block defines.
std::set<std::string> associated_item_names(Node impl_block);
// The rewrites of the signature's paths (`Region::Signature`) or of every path below
// the node (`Region::Whole`, for a body).
enum class Region { Signature, Whole };
void qualify_impl_self_path(Node node, SelfQualifier const& qualifier, Region region, Rewrites& rewrites);

// Rewrites every type path of the signature that begins with `Self` and has two or more
// segments into `<Self as Trait>::...`, with `trait_path` the trait's tokens.
Rewrites qualify_self_type_paths(Node function, Tokens const& trait_path);

// --- lifetimes ---------------------------------------------------------------------------

// The type's tokens with every lifetime (labels too) written `'_`, printed and with
// every space removed: `&'a mut Vec<&'b str>` gives `&'_mutVec<&'_str>`.
std::string erased_type_text(Node type);
// The type's tokens with every lifetime but `'static` written as a fresh `'_`
// (`erase_lifetime` of each), binders' own lifetimes and labels in its expressions
// included; a macro invocation's arguments stay as written.
Tokens erase_lifetimes(Node type);
// Adds to `rewrites` a fresh `'_` in place of one lifetime, unless it is `'static`.
void erase_lifetime(Node lifetime, Rewrites& rewrites);

// Adds to `rewrites` the renaming of each lifetime of `node` whose name is a pair's
// source (the first matching pair wins); others, `'_` included, stay.
void rename_lifetimes(std::vector<std::pair<std::string, std::string>> const& renames, Node node,
                      Rewrites& rewrites);
// Adds to `rewrites` the target lifetime in each elided place of the type: a reference
// without lifetime and every `'_`; function-pointer and trait-object types keep theirs.
// (This is what a method's elision ties to `self`; see `fn_pointer_type`.)
void fill_elided_lifetimes(std::string_view target, Node type, Rewrites& rewrites);

// The function-pointer type of a signature: `self` as `&'l Self`, the function's
// lifetime parameters as a `for<...>` binder renamed `'__fnr_l{i}`, and the output
// lifetimes that the method's elision ties to `self` written out.
Tokens fn_pointer_type(Node function);

}  // namespace varneth::mod_api_gen
