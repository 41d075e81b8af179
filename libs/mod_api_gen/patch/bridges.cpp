/*
 * Generates the Rust tokens of a hidden trait with one method and its impl for a game type, where
 * the method borrows or sets one field or forwards to one existing method. `generate_bridge`
 * chooses by the row's kind between `field_bridge` and `invoker`. Both look up the target in the
 * game's modules, refuse what they cannot express, then build a signature and a body. These go
 * into a `Frame`, from which `emit_frame` writes trait and impl. The result also carries the
 * target's module and the trait's name.
 */
#include "mod_api_gen/patch/bridges.hpp"

#include <fmt/core.h>

#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;
using rs::Tokens;

namespace {

// Gives only the error half, which converts to any Result that fails with a MixinFailure, so
// callers return it directly.
auto refuse(MixinCode code, std::string why) { return tl::unexpected(MixinFailure{code, std::move(why)}); }

// `field_bridge` uses this code for every refusal, a missing module included; `invoker` has
// separate codes for a function that is missing or ambiguous.
auto bridge_refusal(std::string why) { return refuse(MixinCode::BridgeTarget, std::move(why)); }

// `<a, b>` around the pieces, or nothing when there are none.
Tokens angled(std::vector<Tokens> const& pieces) {
    // `'a` and `'b` give `<'a,'b>`. No pieces give no tokens at all, so a type without parameters
    // needs no special case in `emit_frame`.
    Tokens out;
    if (pieces.empty()) {
        return out;
    }
    out.push_back(rs::punct("<"));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out.push_back(rs::punct(","));
        }
        rs::append_tokens(out, pieces[i]);
    }
    out.push_back(rs::punct(">"));
    return out;
}

// Placed first in the output, so both attributes apply to the trait. Its name contains
// underscores, which the naming lint would otherwise report.
Tokens hidden_attributes() {
    auto attributes = rs::lex("#[doc(hidden)] #[allow(non_camel_case_types)]");
    return attributes ? *attributes : Tokens{};
}

// The parts of one bridge. `trait_name` is a reference, and the string behind it belongs to
// `generate_bridge`, which outlives the frame.
struct Frame {
    std::string const& trait_name;
    std::vector<Tokens> generics;   // parameters with their bounds
    std::vector<Tokens> arguments;  // the parameters by name
    // Must not repeat what is in `arguments`, because `emit_frame` writes those after it: a field
    // bridge gives the bare struct name, an invoker the complete type with empty lists.
    Tokens self_type;
    // Without a closing `;` or a body, since it is written twice: once in the trait and once in
    // the impl.
    Tokens signature;
    Tokens body;  // with its braces
};

// The trait and its impl: `pub trait T<G> { sig; }` and `impl<G> T<A> for S<A> { sig body }`.
Tokens emit_frame(Frame const& frame) {
    Tokens out = hidden_attributes();
    out.push_back(rs::ident("pub"));
    out.push_back(rs::ident("trait"));
    out.push_back(rs::ident(frame.trait_name));
    rs::append_tokens(out, angled(frame.generics));
    out.push_back(rs::open('{'));
    rs::append_tokens(out, frame.signature);
    out.push_back(rs::punct(";"));
    out.push_back(rs::close('}'));
    out.push_back(rs::ident("impl"));
    // Bounds belong where parameters are declared and bare names where they are used: `impl<'a:
    // 'b, 'b> T<'a, 'b> for S<'a, 'b>`. Both lists must therefore have the same order and length.
    rs::append_tokens(out, angled(frame.generics));
    out.push_back(rs::ident(frame.trait_name));
    rs::append_tokens(out, angled(frame.arguments));
    out.push_back(rs::ident("for"));
    rs::append_tokens(out, frame.self_type);
    rs::append_tokens(out, angled(frame.arguments));
    out.push_back(rs::open('{'));
    rs::append_tokens(out, frame.signature);
    rs::append_tokens(out, frame.body);
    out.push_back(rs::close('}'));
    return out;
}

// A null node gives an empty list, which lets callers pass the type parameters of an item that has
// none. Attributes are dropped along with comments, so they do not shift the position of a tuple
// field.
std::vector<Node> code_children_of(Node node) {
    std::vector<Node> out;
    if (!node) {
        return out;
    }
    for (Node child : node.named_children()) {
        if (!child.is("line_comment") && !child.is("block_comment") && !child.is("attribute_item")) {
            out.push_back(child);
        }
    }
    return out;
}

bool is_lifetime_parameter(Node parameter) { return parameter.is("lifetime") || parameter.is("lifetime_parameter"); }

// The lifetime's name node of a lifetime parameter (`'a` in `'a: 'b`).
Node lifetime_name(Node parameter) {
    if (parameter.is("lifetime")) {
        return parameter;
    }
    Node name = parameter.field("name");
    if (name) {
        return name;
    }
    // The first lifetime is the declared one, as it is written ahead of its bounds: `'a: 'b` gives
    // `'a`.
    for (Node child : parameter.named_children()) {
        if (child.is("lifetime")) {
            return child;
        }
    }
    return parameter;
}

// --- field bridges ------------------------------------------------------------------------

Node find_field(Node structure, std::string const& member) {
    // A unit struct has no body and so no fields.
    Node body = structure.field("body");
    if (!body) {
        return {};
    }
    if (body.is("field_declaration_list")) {
        for (Node field : body.named_children()) {
            if (field.is("field_declaration") && field.field("name").text() == member) {
                return field.field("type");
            }
        }
        return {};
    }
    std::string_view digits = member;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Only digits, and at most 18 of them, get through to std::stoull. The largest such number is
    // below 10^18 and fits an unsigned 64-bit value, so the conversion cannot throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 18) {
        return {};
    }
    std::size_t position = std::stoull(std::string(digits));
    // In a tuple struct the visibility stands beside the type as a node of its own. `(pub u8,
    // u16)` has three children; without `pub` position 1 is `u16`, as in `self.1`.
    std::vector<Node> types;
    for (Node child : code_children_of(body)) {
        if (!child.is("visibility_modifier")) {
            types.push_back(child);
        }
    }
    return position < types.size() ? types[position] : Node();
}

// The member as a member expression: an identifier or a tuple index.
Result<Tokens> member_tokens(std::string const& member) {
    // Digits become a literal, which gives `self.0`; anything else has to be a valid identifier,
    // which gives `self.pos`.
    if (!member.empty() && member.find_first_not_of("0123456789") == std::string::npos) {
        return Tokens{rs::literal(member)};
    }
    if (!rs::parse_identifier(member)) {
        return fail("expected identifier or integer");
    }
    return Tokens{rs::ident(member)};
}

Result<BridgeItems, MixinFailure> field_bridge(GeneratorContext& context, BridgeRow const& row,
                                               std::string const& trait_name) {
    // `a::b::S` splits into the module `a::b` and the struct `S`; the 2 added below steps over the
    // `::`.
    auto cut = row.target.rfind("::");
    if (cut == std::string::npos) {
        return bridge_refusal("a field bridge's target is a struct path");
    }
    std::string module = row.target.substr(0, cut);
    std::string name = row.target.substr(cut + 2);
    if (!game_module_exists(context, module)) {
        return bridge_refusal(fmt::format("no module {} in the game crate", module));
    }
    auto items = module_items(context, module);
    if (!items) {
        return bridge_refusal(items.error());
    }
    Node structure;
    for (auto const& item : (*items)->items) {
        if (item.node.is("struct_item") && item.node.field("name").text() == name) {
            structure = item.node;
            break;
        }
    }
    if (!structure) {
        return bridge_refusal(fmt::format("no struct {} in {}", name, module));
    }
    // The two lists grow together, one entry per lifetime: `'a: 'b` goes into `generics` whole and
    // into `arguments` as `'a`.
    std::vector<Tokens> generics;
    std::vector<Tokens> arguments;
    for (Node parameter : code_children_of(structure.field("type_parameters"))) {
        // Only lifetimes are carried over to the bridge, so any other parameter ends the attempt.
        if (!is_lifetime_parameter(parameter)) {
            return bridge_refusal(fmt::format("{} is generic over types", name));
        }
        generics.push_back(rs::tokens_of(parameter));
        arguments.push_back(rs::tokens_of(lifetime_name(parameter)));
    }
    if (!row.member) {
        return bridge_refusal("a field bridge names its `member`");
    }
    Node type = find_field(structure, *row.member);
    if (!type) {
        return bridge_refusal(fmt::format("{} has no field {}", name, *row.member));
    }
    auto member = member_tokens(*row.member);
    if (!member) {
        return bridge_refusal(member.error());
    }
    // Copied as the struct spells it. The names in it are those of the struct's module, the one
    // returned with the tokens.
    Tokens field_type = rs::tokens_of(type);
    Tokens signature{rs::ident("fn"), rs::ident(row.name), rs::open('(')};
    Tokens body{rs::open('{')};
    // For a field `pos: u8` and a row named `n`, GET gives `fn n(&self) -> &u8 {&self.pos}` and
    // GET_MUT the same with `mut` in three places: the receiver, the result and the borrow in the
    // body.
    if (row.kind == "GET" || row.kind == "GET_MUT") {
        bool is_mut = row.kind == "GET_MUT";
        signature.push_back(rs::punct("&"));
        if (is_mut) {
            signature.push_back(rs::ident("mut"));
        }
        rs::append_tokens(signature, {rs::ident("self"), rs::close(')'), rs::punct("->"), rs::punct("&")});
        if (is_mut) {
            signature.push_back(rs::ident("mut"));
        }
        rs::append_tokens(signature, field_type);
        body.push_back(rs::punct("&"));
        if (is_mut) {
            body.push_back(rs::ident("mut"));
        }
        rs::append_tokens(body, {rs::ident("self"), rs::punct(".")});
        rs::append_tokens(body, *member);
    } else if (row.kind == "SET") {
        rs::append_tokens(signature, {rs::punct("&"), rs::ident("mut"), rs::ident("self"), rs::punct(","), rs::ident("value"),
                           rs::punct(":")});
        rs::append_tokens(signature, field_type);
        signature.push_back(rs::close(')'));
        rs::append_tokens(body, {rs::ident("self"), rs::punct(".")});
        rs::append_tokens(body, *member);
        rs::append_tokens(body, {rs::punct("="), rs::ident("value"), rs::punct(";")});
    } else {
        // The kind is tested last, so a row that also has a bad target is refused for its target.
        return bridge_refusal(fmt::format("unknown bridge kind {}", row.kind));
    }
    body.push_back(rs::close('}'));
    // The struct's name goes in alone; its lifetimes follow from `arguments`.
    Frame frame{trait_name, std::move(generics), std::move(arguments), {rs::ident(structure.field("name").text())},
                std::move(signature), std::move(body)};
    return BridgeItems{module, trait_name, emit_frame(frame)};
}

// --- invokers -----------------------------------------------------------------------------

struct InvokerCandidate {
    Node function;
    Node impl_block;  // null for a free function
};

// For a trait impl, `Self::X` of an associated item the impl defines is spelled out
// first; any path through `Self` left then has no name a bridge could write. Gives the
// adapted signature, or the refusal naming the first such path.
Result<Tokens, MixinFailure> check_invoker_signature(InvokerCandidate const& found, Rewrites& rewrites) {
    // Without a trait nothing is spelled out, so a `Self::X` in the signature of an inherent
    // method is left for the check below to refuse.
    Node trait = found.impl_block.field("trait");
    if (trait) {
        SelfQualifier qualifier{rs::tokens_of(found.impl_block.field("type")), rs::tokens_of(trait),
                                associated_item_names(found.impl_block)};
        // Adds to the same `rewrites` that already hold the new names of method and parameters, so
        // `signature_tokens` applies all the edits in one pass.
        qualify_impl_self_path(found.function, qualifier, Region::Signature, rewrites);
    }
    Tokens signature = signature_tokens(found.function, rewrites);
    auto reparsed = reparse_signature(signature);
    if (!reparsed) {
        // Tokens of the game's own signature parse again; should one not, no bridge is
        // written over a signature the check could not read.
        return refuse(MixinCode::BridgeTarget, reparsed.error());
    }
    // Looks at the adapted signature, not the original, so that paths already spelled out no
    // longer count against it.
    if (auto named = first_self_path_text(reparsed->node)) {
        return refuse(MixinCode::BridgeTarget,
                      fmt::format("an invoker's signature names `{}`, which a bridge cannot name; bridge a "
                                  "function whose signature spells the type out",
                                  *named));
    }
    return signature;
}

// Resolves the target to exactly one method, gives its signature new names and writes a body that
// calls the original with the same arguments.
Result<BridgeItems, MixinFailure> invoker(GeneratorContext& context, BridgeRow const& row,
                                          std::string const& trait_name) {
    auto target = parse_invoker_target(row.target);
    if (!target) {
        return refuse(MixinCode::TargetMissing, "not a function path");
    }
    // The first segment is the crate; a path without `::` is taken whole. The crate is loaded
    // before its modules are asked for.
    std::string crate(target->type_part.substr(0, target->type_part.find("::")));
    if (!load_source_crate(context, crate)) {
        return refuse(MixinCode::TargetMissing, fmt::format("no crate `{}` in the game's source", crate));
    }
    std::string module;
    std::string type;
    std::optional<std::string> trait_name_wanted;
    // A qualified target states module, type and trait separately. This branch reads `prefix`
    // unchecked and so relies on it being set whenever `qualified` is.
    if (target->qualified) {
        module = std::string(*target->prefix);
        type = target->qualified->self_type;
        trait_name_wanted = target->qualified->trait_name;
    } else {
        std::vector<std::string_view> segments;
        std::string_view rest = target->type_part;
        while (true) {
            auto cut = rest.find("::");
            segments.push_back(rest.substr(0, cut));
            if (cut == std::string_view::npos) {
                break;
            }
            rest = rest.substr(cut + 2);
        }
        std::size_t k = segments.size();
        // Finds where the module ends by trying the longest prefix first. In
        // `varneth_client::game::w::W` all 4 segments name no module, but the first 3 do, which
        // leaves `W` as the type. If nothing matches, k ends at 0, the module stays empty and the
        // whole path becomes the type.
        for (; k > 0; --k) {
            std::string candidate;
            for (std::size_t i = 0; i < k; ++i) {
                candidate += (i > 0 ? "::" : "") + std::string(segments[i]);
            }
            if (game_module_exists(context, candidate)) {
                module = std::move(candidate);
                break;
            }
        }
        // Joins the rest with `::` again, so a type whose own text contained `::` comes out as it
        // went in. Nothing is left when the whole path is a module, and the empty type then stands
        // for a free function.
        std::string remaining;
        for (std::size_t i = k; i < segments.size(); ++i) {
            remaining += (i > k ? "::" : "") + std::string(segments[i]);
        }
        type = stripped_text(remaining);
    }
    auto items = module_items(context, module);
    if (!items) {
        return refuse(MixinCode::TargetMissing, items.error());
    }
    // Every match is collected instead of stopping at the first, so that an ambiguous path can be
    // told from a unique one.
    std::vector<InvokerCandidate> candidates;
    for (auto const& item : (*items)->items) {
        // Free functions are collected although no bridge is made for them; the check on
        // `impl_block` below can then say why, instead of reporting that no such function exists.
        if (type.empty()) {
            if (item.node.is("function_item") && item.node.field("name").text() == target->method) {
                candidates.push_back({item.node, Node()});
            }
            continue;
        }
        // Both sides went through `stripped_text`, so the type is compared in the same form.
        if (!item.node.is("impl_item") || stripped_text(rs::print(item.node.field("type"))) != type) {
            continue;
        }
        Node trait = item.node.field("trait");
        // True means skip. With a wanted trait, the `impl` must be of a trait whose last segment
        // has that name; without one, only inherent blocks are searched, so a plain path does not
        // reach a trait's method.
        if (trait_name_wanted ? (!trait || trait_last_segment(trait).name.text() != *trait_name_wanted) : bool(trait)) {
            continue;
        }
        for (Node member : code_children_of(item.node.field("body"))) {
            if (member.is("function_item") && member.field("name").text() == target->method) {
                candidates.push_back({member, item.node});
            }
        }
    }
    if (candidates.empty()) {
        return refuse(MixinCode::TargetMissing, fmt::format("no function `{}` in {}{}", target->method, module,
                                                            type.empty() ? "" : fmt::format(" on {}", type)));
    }
    if (candidates.size() > 1) {
        return refuse(MixinCode::TargetAmbiguous, "several functions have this path (a cfg-gated pair, for one)");
    }
    InvokerCandidate const& found = candidates.front();
    if (!found.impl_block) {
        return bridge_refusal("an invoker's target is a method or associated function of a type");
    }
    // Lifetimes count as well: a method in `impl<'a> W<'a>` is refused. The frame below relies on
    // this, as it is given no parameters to declare.
    if (!code_children_of(found.impl_block.field("type_parameters")).empty() ||
        !code_children_of(found.function.field("type_parameters")).empty()) {
        return bridge_refusal("an invoker's type and method are not generic");
    }
    // The adapted signature: typed parameters renamed by position, the method renamed.
    Rewrites rewrites;
    Tokens call_arguments;
    // Counts every parameter, the receiver included. For `fn go(&mut self, mut c: u8, (a, b): P)`
    // the receiver takes 0, so the others become `__a1: u8` and `__a2: P`, and the call passes
    // `self,__a1,__a2`. A single name is needed because a pattern such as `(a, b)` cannot be
    // passed on as an argument.
    std::size_t position = 0;
    for (Node parameter : code_children_of(found.function.field("parameters"))) {
        if (!call_arguments.empty()) {
            call_arguments.push_back(rs::punct(","));
        }
        // The second test catches a receiver with a written type, `self: Box<Self>`, which must
        // keep its name.
        if (parameter.is("self_parameter") || (parameter.is("parameter") && parameter.field("pattern").is("self"))) {
            call_arguments.push_back(rs::ident("self"));
        } else if (parameter.is("parameter")) {
            std::string name = fmt::format("__a{}", position);
            // The pattern becomes the name alone: `mut c` is written beside it.
            for (Node child : parameter.children()) {
                if (child.is("mutable_specifier")) {
                    rewrites.replace(child, {});
                }
            }
            rewrites.replace(parameter.field("pattern"), {rs::ident(name)});
            call_arguments.push_back(rs::ident(name));
        }
        ++position;
    }
    // Only the bridge's signature gets the row's name; the body below still calls the method by
    // its original one.
    rewrites.replace(found.function.field("name"), {rs::ident(row.name)});
    Tokens self_type = rs::tokens_of(found.impl_block.field("type"));
    Node trait = found.impl_block.field("trait");
    Tokens signature = TRY(check_invoker_signature(found, rewrites));
    // Builds `{<W>::go(self,__a1)}`, or `{<W as T>::go(self,__a1)}` for a trait's method. The path
    // form also suits an associated function without a receiver, and naming the trait settles
    // which `go` is meant.
    Tokens body{rs::open('{'), rs::punct("<")};
    rs::append_tokens(body, self_type);
    if (trait) {
        body.push_back(rs::ident("as"));
        rs::append_tokens(body, rs::tokens_of(trait));
    }
    rs::append_tokens(body, {rs::punct(">"), rs::punct("::"), rs::ident(found.function.field("name").text()), rs::open('(')});
    rs::append_tokens(body, call_arguments);
    rs::append_tokens(body, {rs::close(')'), rs::close('}')});
    Frame frame{trait_name, {}, {}, self_type, std::move(signature), std::move(body)};
    return BridgeItems{module, trait_name, emit_frame(frame)};
}

}  // namespace

// The trait's name comes from the row's name alone, so rows with different names get different
// traits.
Result<BridgeItems, MixinFailure> generate_bridge(GeneratorContext& context, BridgeRow const& row) {
    std::string trait_name = fmt::format("__Fnr_Bridge_{}", row.name);
    if (row.kind == "INVOKE") {
        return invoker(context, row, trait_name);
    }
    // Every kind other than INVOKE arrives here, an unknown one too, which `field_bridge` refuses.
    return field_bridge(context, row, trait_name);
}

}  // namespace varneth::mod_api_gen
