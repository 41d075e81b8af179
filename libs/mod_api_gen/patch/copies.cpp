/*
 * Copies one game function into the mirror tree as Rust tokens and reports how to name and install
 * the copy. copy_target finds the function, collects every change to its text in a Rewrites set
 * keyed by syntax node, and only then prints signature and body through that set, so a rewrite
 * must be recorded before the printing that needs it. A free function becomes a `pub fn`; a
 * function from an impl block becomes an extension trait with an impl for the same type. Where the
 * target belongs to a filled loop, its type parameter gives way to a concrete slot type, or its
 * body is replaced by the loop helper's.
 */
#include "mod_api_gen/patch/copies.hpp"

#include <fmt/core.h>

#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/patch/target_lookup.hpp"
#include "mod_api_gen/source/file_functions.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

// Covers a bare `T`, one with bounds and one with a default, which the syntax tree gives different
// node kinds. A const parameter is none of them, so `const N: usize` stays in a list from which
// type parameters are dropped.
bool is_type_parameter(Node parameter) {
    return parameter.is("type_parameter") || parameter.is("constrained_type_parameter") ||
           parameter.is("optional_type_parameter") || parameter.is("type_identifier");
}

// An absent list gives an empty result, so callers pass an optional field without testing it.
// Comments and attributes are named children too; if they were let through, they would count as
// parameters and shift the argument positions that copy_target numbers.
std::vector<Node> parameters_of(Node generics) {
    std::vector<Node> out;
    if (!generics) {
        return out;
    }
    for (Node child : generics.named_children()) {
        if (!child.is("line_comment") && !child.is("block_comment") && !child.is("attribute_item")) {
            out.push_back(child);
        }
    }
    return out;
}

// The name a generic parameter declares (`'a`, `T`, `N`).
Tokens parameter_name(Node parameter) {
    if (parameter.is("lifetime") || parameter.is("type_identifier")) {
        return rs::tokens_of(parameter);
    }
    // The name sits under a different field depending on the node kind, so `name` is tried first,
    // then `left`, then the children. The child search stops at the first match because bounds can
    // follow: from `'a: 'b` it must take `'a`.
    Node name = parameter.field("name");
    if (!name) {
        name = parameter.field("left");
    }
    if (!name) {
        for (Node child : parameter.named_children()) {
            if (child.is("lifetime") || child.is("type_identifier") || child.is("identifier")) {
                name = child;
                break;
            }
        }
    }
    // With no name found, the whole parameter stands in for it, so the result is not silently
    // empty.
    return name ? rs::tokens_of(name) : rs::tokens_of(parameter);
}

// Takes the first token only, which is enough because a type parameter's name is a single
// identifier. An empty string means there was nothing to read.
std::string type_parameter_name(Node parameter) {
    Tokens name = parameter_name(parameter);
    return name.empty() ? std::string() : name.front().text;
}

// One rewrite of a copied function: its type parameter `name` (compared as printed)
// becomes the concrete type `replacement` wherever it stands as a type, and paths
// through it go through the concrete type.
struct TypeSubstitution {
    // Inserted bare where the parameter stands as a type and inside `<...>` where it begins a
    // path.
    Tokens replacement;
    std::string name;
};

// `name::a::b` as `<replacement>::a::b`: only a path of two segments or more without a
// qualified self or a leading `::`, whose first segment is `name` without generic
// arguments. Whether the path was rewritten.
bool qualify_substituted_path(TypeSubstitution const& substitution, Node path, Rewrites& rewrites) {
    // A lone `T` is not handled here; as a type it is replaced by substitute_in_type.
    if (rs::path_segment_count(path) < 2) {
        return false;
    }
    Node first = rs::path_first_segment(path);
    // A first segment written with a leading `::` is the name of a path of its own.
    bool plain_first = first && first.text() == substitution.name && first.parent() && first.field_name() == "path" &&
                       (first.parent().is("scoped_identifier") || first.parent().is("scoped_type_identifier"));
    if (!plain_first) {
        return false;
    }
    // The angle brackets are needed because the replacement can be `()`: `T::new` becomes
    // `<()>::new`, whereas `()::new` is not a path in Rust. Only the first segment is replaced,
    // and the segments after it are printed as they were.
    Tokens qualified{rs::punct("<")};
    rs::append_tokens(qualified, substitution.replacement);
    qualified.push_back(rs::punct(">"));
    rewrites.replace(first, std::move(qualified));
    return true;
}

// A type that is the parameter's name alone becomes the concrete type; the name with
// generic arguments (`T<X>`, `T::<X>`) is no use of the parameter and stays. A path
// type through the parameter is qualified.
rs::Descend substitute_in_type(TypeSubstitution const& substitution, Node type, Rewrites& rewrites) {
    // The same spelling is not always the parameter. As the `name` field it is the last segment of
    // a path such as `a::T` or a name being declared, and as the `type` field of a generic type it
    // is the head of `T<X>`; both are left alone. In `Vec<T>` the inner `T` is neither, so it is
    // replaced.
    if (type.is("type_identifier")) {
        bool named_alone = type.text() == substitution.name && type.field_name() != "name" &&
                           !(type.parent() && type.field_name() == "type" &&
                             (type.parent().is("generic_type") || type.parent().is("generic_type_with_turbofish")));
        if (named_alone) {
            rewrites.replace(type, substitution.replacement);
        }
        return rs::Descend::No;
    }
    if (type.is("scoped_type_identifier") && qualify_substituted_path(substitution, type, rewrites)) {
        return rs::Descend::No;
    }
    return rs::Descend::Yes;
}

// A path expression or pattern through the parameter (`T::new()`, `T::CONST`) goes
// through the concrete type; the walk then goes on into its parts.
rs::Descend substitute_in_path_expression(TypeSubstitution const& substitution, Node path, Rewrites& rewrites) {
    // The walk stops at a path that was rewritten, since its first segment is settled. Any other
    // path is entered, which is how the `T` in `Vec::<T>::new()` is reached.
    return qualify_substituted_path(substitution, path, rewrites) ? rs::Descend::No : rs::Descend::Yes;
}

// The substitution over a copied function, its signature and its body.
void substitute_type_parameter(Node function, TypeSubstitution const& substitution, Rewrites& rewrites) {
    // Expression paths and type paths are separate node kinds and go to separate helpers.
    // Everything else is just passed through, so nested types, patterns and closures are visited
    // as well.
    rs::walk(function, [&](Node node) {
        if (node.is("scoped_identifier")) {
            return substitute_in_path_expression(substitution, node, rewrites);
        }
        if (node.is("type_identifier") || node.is("scoped_type_identifier")) {
            return substitute_in_type(substitution, node, rewrites);
        }
        return rs::Descend::Yes;
    });
}

// `varneth_client::game::world` gives `game::world`; a crate root has no `::` and gives an empty
// string, which mirror_path handles.
std::string module_below_crate(std::string const& module) {
    auto cut = module.find("::");
    return cut == std::string::npos ? std::string() : module.substr(cut + 2);
}

// "{crate}::{below}::{name}" without an empty segment for a crate root.
std::string mirror_path(std::string const& crate, std::string const& below, std::string const& name) {
    return below.empty() ? fmt::format("{}::{}", crate, name) : fmt::format("{}::{}::{}", crate, below, name);
}


bool declares_lifetime(Node parameter) { return parameter.is("lifetime") || parameter.is("lifetime_parameter"); }

// One `'_` per lifetime parameter of the generics, in order: the impl's lifetimes left
// to inference where the installer names the extension trait.
std::vector<Tokens> lifetime_placeholders(Node generics) {
    std::vector<Tokens> out;
    for (Node parameter : parameters_of(generics)) {
        if (declares_lifetime(parameter)) {
            out.push_back({rs::lifetime("'_")});
        }
    }
    return out;
}

// The lifetimes the generics declare (`'a`, without bounds), in order; type and const
// parameters are passed over.
std::vector<Tokens> lifetime_parameters(Node generics) {
    std::vector<Tokens> out;
    for (Node parameter : parameters_of(generics)) {
        if (declares_lifetime(parameter)) {
            out.push_back(parameter_name(parameter));
        }
    }
    return out;
}

// The attributes that travel with a copy, in their order.
Tokens copied_attributes(std::vector<rs::Attribute> const& attributes) {
    Tokens out;
    for (auto const& attribute : attributes) {
        if (is_copied_attribute(attribute)) {
            rs::append_tokens(out, rs::tokens_of(attribute.item));
        }
    }
    return out;
}

// `<SelfType as TraitPath>` for the associated items the impl block defines, as the
// impl header writes the type and trait.
SelfQualifier self_qualifier(Node impl_block) {
    // Meant for trait impls only: the `trait` field is read without a test, so the caller checks
    // for it first.
    return {rs::tokens_of(impl_block.field("type")), rs::tokens_of(impl_block.field("trait")),
            associated_item_names(impl_block)};
}

}  // namespace

// Works as an allow list: an attribute not named here, such as `#[inline]`, is left off the copy.
// Doc comments are accepted before the name is looked at.
bool is_copied_attribute(rs::Attribute const& attribute) {
    if (attribute.is_doc_comment()) {
        return true;
    }
    std::string_view name = attribute.single_identifier();
    return name == "doc" || name == "allow" || name == "cfg" || name == "expect" || name == "warn";
}

// Every refusal returns before anything is pushed to the module's items, so a failed call leaves
// no partial copy there. On success the items hold the loop helper's tokens, if there are any,
// followed by the copy.
Result<CopyRecord, MixinFailure> copy_target(GeneratorContext& context, MirrorTree& tree, CopyRequest const& request) {
    std::string const& target = request.target;
    // Points into request.loops at the first loop whose parsed entry path is this target. It is a
    // different match from the one further down, which compares the loop's `entry` text and
    // supplies a body.
    FilledLoop const* method_of = nullptr;
    for (auto const& filled : request.loops) {
        if (parse_loop_entry_path(filled.loop) == target) {
            method_of = &filled;
            break;
        }
    }
    // A loop's own method is copied without an install call in its record; any other target gets
    // one.
    bool installer = method_of == nullptr;
    // Called only for its refusal, which TRY returns to the caller; the function itself comes from
    // the lookup on the next line.
    TRY(resolve_mixin_target(request.index, context.game_root, target));
    auto found = TRY(find_target_function(request.index, context, target));
    Node function = found.function.node;
    std::string const& module = found.function.module;
    // For `varneth_client::game` this is `varneth_client`. At a crate root find returns npos, and
    // substr then yields the whole name.
    std::string crate = module.substr(0, module.find("::"));
    std::string mirror_crate = mirror_crate_name(request.patched_crate, crate);
    std::string below = module_below_crate(module);
    MirrorModule& node = node_at_module_path(tree, module, crate);
    std::string name(function.field("name").text());

    Tokens attributes = copied_attributes(rs::item_of(function).attributes);
    Rewrites rewrites;
    std::optional<Tokens> new_body;
    if (method_of != nullptr) {
        auto generics = parameters_of(function.field("type_parameters"));
        // The first type parameter is the one that turns into the slot type. A method without type
        // parameters skips this block and keeps its signature.
        auto first_type = std::find_if(generics.begin(), generics.end(), is_type_parameter);
        if (first_type != generics.end()) {
            Tokens kept;
            for (Node parameter : generics) {
                if (is_type_parameter(parameter)) {
                    continue;
                }
                // The comma goes in front of each kept parameter except the first, so dropping one
                // from the middle leaves no stray comma: `<'a, T, const N: usize>` becomes `<'a,
                // const N: usize>`. For `<T>` nothing is kept, and the list vanishes instead of
                // being printed as `<>`.
                if (!kept.empty()) {
                    kept.push_back(rs::punct(","));
                }
                rs::append_tokens(kept, rs::tokens_of(parameter));
            }
            if (!kept.empty()) {
                kept.insert(kept.begin(), rs::punct("<"));
                kept.push_back(rs::punct(">"));
            }
            // A loop without slots uses the unit type. Otherwise the struct is named without a
            // path, so it has to be in scope in the module that receives the copy.
            Tokens slot = method_of->slots.empty()
                              ? Tokens{rs::open('('), rs::close(')')}
                              : Tokens{rs::ident("__FnrLoopSlots_" + sanitize_identifier(method_of->loop.name))};
            std::string parameter = type_parameter_name(*first_type);
            substitute_type_parameter(function, TypeSubstitution{slot, parameter}, rewrites);
            rewrites.replace(function.field("type_parameters"), std::move(kept));
        }
    }
    for (auto const& filled : request.loops) {
        if (filled.loop.entry != target) {
            continue;
        }
        // The helper brings both extra items and the body that replaces the function's own. Its
        // items go into the module here, ahead of the copy, and the first matching loop ends the
        // search.
        auto helper = loop_helper(filled, request.targeted_loops.contains(filled.loop.name));
        if (!helper) {
            return tl::unexpected(MixinFailure{MixinCode::LoopHelper, helper.error()});
        }
        node.items.push_back(std::move(helper->items));
        new_body = std::move(helper->body);
        break;
    }
    Node impl_block = found.function.impl_block;
    Tokens source = source_path_of(context, module);
    Tokens copy;
    CopyRecord record{target, {}, std::nullopt};
    // For a function `tick`, the output is `pub fn tick` followed by `pub fn __fnr_install_tick()
    // -> bool`, whose body passes the copy to `__fnr_tick` in the source module and returns that
    // call's result. Both names are recorded as defined in the mirror module.
    if (!impl_block) {
        std::string install_name = fmt::format("__fnr_install_{}", name);
        node.defined_names.insert(name);
        node.defined_names.insert(install_name);
        rs::append_tokens(copy, attributes);
        copy.push_back(rs::ident("pub"));
        rs::append_tokens(copy, signature_tokens(function, rewrites));
        rs::append_tokens(copy, new_body ? *new_body : rs::tokens_of(function.field("body"), rewrites));
        rs::append_tokens(copy, fixed_tokens(fmt::format("#[doc(hidden)] pub fn {}() -> bool", install_name)));
        copy.push_back(rs::open('{'));
        rs::append_tokens(copy, source);
        rs::append_tokens(copy, {rs::punct("::"), rs::ident("__fnr_" + name), rs::open('('), rs::ident(name),
                                 rs::close(')'), rs::close('}')});
        record.copy_path = mirror_path(mirror_crate, below, name);
        if (installer) {
            record.install_call = mirror_path(mirror_crate, below, install_name) + "()";
        }
    } else {
        Node self_type = impl_block.field("type");
        Node trait = impl_block.field("trait");
        std::string type_key = stripped_text(rs::print(self_type));
        // The key becomes part of an identifier, so `inner::Hidden` turns into `inner_Hidden`.
        // Searching again from the start terminates because each pass removes one `::` and adds
        // none.
        for (std::size_t at = type_key.find("::"); at != std::string::npos; at = type_key.find("::")) {
            type_key.replace(at, 2, "_");
        }
        std::string trait_name;
        std::string install_name;
        std::string method_name;
        std::string hook;
        // With the type key `World`, inherent `spawn` yields the trait `__Fnr_World_spawn`, a
        // method still called `spawn` and the hook `__fnr_spawn`. `Iterator::next` yields
        // `__Fnr_World_as_Iterator_next`, `__fnr_next` and `__fnr_as_Iterator_next`. The trait's
        // name keeps equal method names from two traits apart, and the changed method name keeps a
        // call to `next` from being ambiguous between the source trait and the copy's.
        if (!trait) {
            trait_name = fmt::format("__Fnr_{}_{}", type_key, name);
            install_name = fmt::format("__fnr_install_{}_{}", type_key, name);
            method_name = name;
            hook = fmt::format("__fnr_{}", name);
        } else {
            std::string trait_key(trait_last_segment(trait).name.text());
            trait_name = fmt::format("__Fnr_{}_as_{}_{}", type_key, trait_key, name);
            install_name = fmt::format("__fnr_install_{}_as_{}_{}", type_key, trait_key, name);
            method_name = fmt::format("__fnr_{}", name);
            hook = fmt::format("__fnr_as_{}_{}", trait_key, name);
        }
        rewrites.replace(function.field("name"), {rs::ident(method_name)});
        // The copy lives in a new trait without the source trait's associated items, so
        // `Self::Item` would not resolve there and has to read `<World as Iterator>::Item`. An
        // inherent impl has no trait to qualify through and skips this.
        if (trait) {
            SelfQualifier qualifier = self_qualifier(impl_block);
            // `Self::X` of the impl's own associated items is spelled out in the copy's
            // signature (types, array lengths and patterns alike), and in its body
            // unless the body is replaced.
            qualify_impl_self_path(function, qualifier, Region::Signature, rewrites);
            if (Node body = function.field("body"); body && !new_body) {
                qualify_impl_self_path(body, qualifier, Region::Whole, rewrites);
            }
        }
        node.defined_names.insert(trait_name);
        node.defined_names.insert(install_name);
        // The declaration names every typed argument by its position.
        Rewrites declaration = rewrites;
        // The declaration set is copied after the name and `Self` rewrites, so the trait gets
        // those too, while the argument names added below never reach the impl. Rust rejects
        // patterns in a method without a body, hence the plain names. Position counts every
        // parameter: in `(&self, (a, b): (u8, u8), mut c: u16)` the typed ones become `__a1` and
        // `__a2`. A typed `self` keeps its name.
        std::size_t position = 0;
        for (Node parameter : parameters_of(function.field("parameters"))) {
            if (parameter.is("parameter") && !parameter.field("pattern").is("self")) {
                for (Node child : parameter.children()) {
                    // `mut` is a sibling of the pattern in the tree, so replacing the pattern
                    // alone would leave `mut __a2`, which a method without a body may not have.
                    if (child.is("mutable_specifier")) {
                        declaration.replace(child, {});
                    }
                }
                declaration.replace(parameter.field("pattern"), {rs::ident(fmt::format("__a{}", position))});
            }
            ++position;
        }
        // Used in the installer, a function without generics of its own, where the impl's `'a`
        // would be undeclared.
        Tokens erased = erase_lifetimes(self_type);
        auto impl_generics = parameters_of(impl_block.field("type_parameters"));
        Tokens generics = impl_block.field("type_parameters") ? rs::tokens_of(impl_block.field("type_parameters")) : Tokens{};
        Tokens where;
        for (Node child : impl_block.named_children()) {
            if (child.is("where_clause")) {
                where = rs::tokens_of(child);
            }
        }
        Tokens arguments;
        // Declarations need the bounds but uses must not have them: for `impl<'a, T: Clone>` the
        // trait is declared with `<'a, T: Clone>` and named with `<'a, T>`. The first parameter
        // opens the bracket, so an impl without generics gets no brackets at all.
        for (Node parameter : impl_generics) {
            arguments.push_back(arguments.empty() ? rs::punct("<") : rs::punct(","));
            rs::append_tokens(arguments, parameter_name(parameter));
        }
        if (!arguments.empty()) {
            arguments.push_back(rs::punct(">"));
        }
        // The result has the shape `trait Name<'a> { fn load(&self); } impl<'a> Name<'a> for
        // Chunk<'a> { fn load(&self) {...} }`. Trait and impl both repeat the generics and the
        // where clause, because the signature may name any of the impl's parameters.
        rs::append_tokens(copy, fixed_tokens("#[doc(hidden)] #[allow(non_camel_case_types)] pub trait"));
        copy.push_back(rs::ident(trait_name));
        rs::append_tokens(copy, generics);
        rs::append_tokens(copy, where);
        copy.push_back(rs::open('{'));
        rs::append_tokens(copy, signature_tokens(function, declaration));
        copy.push_back(rs::punct(";"));
        copy.push_back(rs::close('}'));
        copy.push_back(rs::ident("impl"));
        rs::append_tokens(copy, generics);
        copy.push_back(rs::ident(trait_name));
        rs::append_tokens(copy, arguments);
        copy.push_back(rs::ident("for"));
        rs::append_tokens(copy, rs::tokens_of(self_type));
        rs::append_tokens(copy, where);
        copy.push_back(rs::open('{'));
        // The attributes go on the method with the body, not on its declaration. This signature is
        // printed with the plain rewrites, since the body still refers to the names bound by the
        // source patterns.
        rs::append_tokens(copy, attributes);
        rs::append_tokens(copy, signature_tokens(function, rewrites));
        rs::append_tokens(copy, new_body ? *new_body : rs::tokens_of(function.field("body"), rewrites));
        copy.push_back(rs::close('}'));
        Tokens trait_reference{rs::ident(trait_name)};
        // One `'_` for each lifetime the trait declares, as the installer has no names to give
        // them.
        auto placeholders = lifetime_placeholders(impl_block.field("type_parameters"));
        if (!placeholders.empty()) {
            trait_reference.push_back(rs::punct("<"));
            for (std::size_t i = 0; i < placeholders.size(); ++i) {
                if (i > 0) {
                    trait_reference.push_back(rs::punct(","));
                }
                rs::append_tokens(trait_reference, placeholders[i]);
            }
            trait_reference.push_back(rs::punct(">"));
        }
        // The recorded path uses the declared names, such as `'a, 'b`, where the installer uses
        // `'_`.
        std::string own_lifetimes;
        for (auto const& lifetime : lifetime_parameters(impl_block.field("type_parameters"))) {
            own_lifetimes += (own_lifetimes.empty() ? "" : ", ") + rs::print(lifetime);
        }
        // For `World::spawn` the body reads `<World>::__fnr_spawn(<World as
        // __Fnr_World_spawn>::spawn)`: the hook is an associated function of the game type and
        // receives the copy as a function value. A loop's own method gets no such function.
        if (installer) {
            rs::append_tokens(copy, fixed_tokens(fmt::format(
                "#[doc(hidden)] #[allow(non_snake_case)] pub fn {}() -> bool", install_name)));
            copy.push_back(rs::open('{'));
            copy.push_back(rs::punct("<"));
            rs::append_tokens(copy, erased);
            rs::append_tokens(copy, {rs::punct(">"), rs::punct("::"), rs::ident(hook), rs::open('('), rs::punct("<")});
            rs::append_tokens(copy, erased);
            copy.push_back(rs::ident("as"));
            rs::append_tokens(copy, trait_reference);
            rs::append_tokens(copy, {rs::punct(">"), rs::punct("::"), rs::ident(method_name), rs::close(')'),
                                     rs::close('}')});
            record.install_call = mirror_path(mirror_crate, below, install_name) + "()";
        }
        std::string trait_with_lifetimes =
            own_lifetimes.empty() ? trait_name : fmt::format("{}<{}>", trait_name, own_lifetimes);
        // Gives a path such as `{mirror}::game::world::<World as __Fnr_World_spawn>::spawn`. The
        // printer's spaces are removed from type and trait separately, before they are joined, so
        // the ones around `as` survive.
        record.copy_path = mirror_path(mirror_crate, below,
                                       fmt::format("<{} as {}>::{}", rs::without_spaces(rs::print(erased)),
                                                   rs::without_spaces(trait_with_lifetimes), method_name));
    }
    // Trait, impl and installer are pushed as one token list, so they stay together and in this
    // order.
    node.items.push_back(std::move(copy));
    return record;
}

}  // namespace varneth::mod_api_gen
