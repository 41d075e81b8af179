/*
 * Reads parts out of Rust syntax trees and writes changed copies of them as tokens. The trees are
 * not edited: a walk records replacements for nodes in a `Rewrites`, and the tokens are then made
 * with those replacements applied, so a pass must be recorded before the tokens are taken. A hook
 * tells the walk at a node whether to go on into its children. The functions answer questions
 * about receivers, parameters, `Self` paths and lifetimes, and `fn_pointer_type` joins several of
 * the lifetime passes to write a method's pointer type.
 */
#include "mod_api_gen/walkers.hpp"

#include <fmt/format.h>

namespace varneth::mod_api_gen {

using rust_syntax::Descend;
using rust_syntax::walk;
namespace rs = rust_syntax;

namespace {

// Modifiers, `fn`, name, generics, parameters, return type and `where` clause stay. A function
// with a body and the same one declared without it thus give the same tokens.
bool is_signature_part(Node child, std::string_view field) {
    std::string_view kind = child.kind();
    return kind != "visibility_modifier" && kind != "line_comment" && kind != "block_comment" && field != "body" &&
           kind != ";";
}

}  // namespace

Tokens signature_tokens(Node function, Rewrites const& rewrites) {
    Tokens out;
    function.for_each_child([&](Node child, std::string_view field) {
        if (is_signature_part(child, field)) {
            rs::append_tokens(out, child, rewrites);
        }
    });
    return out;
}

// A signature alone is no item. The added `;` makes it a function without a body, as in a trait,
// so it can be parsed and walked again; a signature that does not parse comes back as a failure.
Result<rs::Piece> reparse_signature(Tokens const& signature) {
    return rs::parse_item(rs::print(signature) + " ;");
}

// Finds both spellings: `self`, `&self` and `&mut self` are a `self_parameter`, while `self: T` is
// a plain parameter whose pattern is `self`. An empty node means that there is no receiver, and
// callers must test for it.
Node receiver(Node function) {
    Node parameters = function.field("parameters");
    if (!parameters) {
        return {};
    }
    for (Node child : parameters.named_children()) {
        if (child.is("self_parameter")) {
            return child;
        }
        if (child.is("parameter")) {
            Node pattern = child.field("pattern");
            if (pattern && pattern.is("self")) {
                return child;  // `self: T`
            }
        }
    }
    return {};
}

namespace {

bool is_receiver(Node parameter) {
    if (parameter.is("self_parameter")) {
        return true;
    }
    Node pattern = parameter.is("parameter") ? parameter.field("pattern") : Node();
    return pattern && pattern.is("self");
}

// Keeps the parameters and drops other named children, such as attributes and comments, so that an
// index into the result is a parameter's position. Types standing alone are kept for parameters
// written without a name.
std::vector<Node> parameter_nodes(Node parameters) {
    std::vector<Node> out;
    for (Node child : parameters.named_children()) {
        std::string_view kind = child.kind();
        if (kind == "parameter" || kind == "self_parameter" || kind == "variadic_parameter" ||
            kind == "_" || kind == "type_identifier" || kind == "reference_type" || kind == "generic_type" ||
            kind == "primitive_type" || kind == "scoped_type_identifier" || kind == "tuple_type" ||
            kind == "array_type" || kind == "pointer_type" || kind == "function_type") {
            out.push_back(child);
        }
    }
    return out;
}

}  // namespace

// True for `&mut self` and `mut self` alike. An empty node or a receiver written `self: T` gives
// false, since only the short form is looked into.
bool receiver_is_mut(Node self) {
    bool is_mut = false;
    if (self && self.is("self_parameter")) {
        for (Node child : self.named_children()) {
            is_mut = is_mut || child.is("mutable_specifier");
        }
    }
    return is_mut;
}

// Peels the trait down to its last name: `a::b::Tick<u8>` loses its arguments first, then its
// path, and gives `Tick` with the flag true. `Fn(A) -> B` counts as having arguments too. The
// inner call supplies only the name, so the flag set by the outer form stands.
TraitSegment trait_last_segment(Node trait) {
    if (trait.is("generic_type")) {
        return {trait_last_segment(trait.field("type")).name, true};
    }
    if (trait.is("function_type")) {
        return {trait_last_segment(trait.field("trait")).name, true};
    }
    if (trait.is("scoped_type_identifier") || trait.is("scoped_identifier")) {
        return {trait.field("name"), false};
    }
    return {trait, false};
}

std::vector<rust_syntax::Attribute> access_attributes(std::vector<rust_syntax::Attribute> const& attributes) {
    std::vector<rust_syntax::Attribute> out;
    for (auto const& attribute : attributes) {
        if (attribute.single_identifier() == "access") {
            out.push_back(attribute);
        }
    }
    return out;
}

// Leaves out the receiver in both spellings, as well as variadics and types without a name, which
// have no pattern and type to pair.
std::vector<TypedParameter> typed_parameters(Node parameters) {
    std::vector<TypedParameter> out;
    for (Node child : parameter_nodes(parameters)) {
        if (child.is("parameter") && !is_receiver(child)) {
            out.push_back(TypedParameter{child.field("pattern"), child.field("type"), child});
        }
    }
    return out;
}

// For `(ctx: C, mut x: u8, ref y: T)` the result is `x` and `y`. Patterns that are not one plain
// name in the end, such as `(a, b)` or `_`, fail, since they leave no single name to hand on. With
// one parameter or none the result is empty.
Result<std::vector<std::string>> parameter_names(std::string_view m, Node parameters) {
    std::vector<Node> all = parameter_nodes(parameters);
    std::vector<std::string> names;
    // The first parameter, whatever it is, is the receiver the call goes through.
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (is_receiver(all[i])) {
            return fail("{}: unexpected receiver", m);
        }
        Node pattern = all[i].is("parameter") ? all[i].field("pattern") : Node();
        // `ref x`, `mut x` and `x @ pattern` bind a name as well as `x` does.
        while (pattern && (pattern.is("ref_pattern") || pattern.is("mut_pattern") || pattern.is("captured_pattern"))) {
            // The first named child that is not `mut` is the inner pattern: `x` in `mut x` and in
            // `x @ Some(_)`. The loop repeats for nested forms; without such a child the pattern
            // becomes empty, and the check after the loop refuses it.
            Node named;
            for (Node child : pattern.named_children()) {
                if (!child.is("mutable_specifier")) {
                    named = child;
                    break;
                }
            }
            pattern = named;
        }
        if (!pattern || !pattern.is("identifier")) {
            return fail("{}: unsupported argument", m);
        }
        names.emplace_back(pattern.text());
    }
    return names;
}

// `r#type` gives `type`; a name without the prefix is returned as it is.
std::string unraw_ident_text(std::string_view identifier) {
    if (identifier.starts_with("r#")) {
        identifier.remove_prefix(2);
    }
    return std::string(identifier);
}

namespace {

// The parts of a signature the walks look into.
void walk_signature(Node function, std::function<Descend(Node)> const& hook) {
    function.for_each_child([&](Node child, std::string_view field) {
        if (field == "body" || field == "name" || child.is("visibility_modifier") || child.is("function_modifiers")) {
            return;
        }
        // The walk starts anew at this child, so a hook that declines one part of the signature
        // does not keep the walk out of the next.
        walk(child, hook);
    });
}

bool is_scoped_path(Node node) { return node.is("scoped_identifier") || node.is("scoped_type_identifier"); }

// A scoped path that is not itself the left part of a longer one.
bool is_outermost_scoped(Node node) {
    // In `Self::A<T>::B` the node `Self::A` sits in a generic wrapper, which in turn is the path
    // of the longer one. So the loop climbs through wrappers as long as the node is their named
    // part, and then tests the last one. A path among the generic arguments, as in `Vec<Self::A>`,
    // is outermost in its own right.
    Node up = node.parent();
    while (up && (up.is("generic_type") || up.is("generic_function") || up.is("generic_type_with_turbofish"))) {
        std::string_view field = node.field_name();
        if (field != "type" && field != "function") {
            return true;
        }
        node = up;
        up = up.parent();
    }
    return !(up && is_scoped_path(up) && node.field_name() == "path");
}

}  // namespace

namespace {

// The invoker's visitor: the text of the first path of two or more segments that begins
// with `Self`, written without spaces.
struct InvokerSelfPath {
    std::optional<std::string> found;

    // Plain `Self` has one segment and is passed over. A longer path is met before its inner
    // parts, so `Self::A::B` is found in full and not as `Self::A`.
    Descend invoker_self_path_visit_path(Node path) {
        Node first = rs::path_first_segment(path);
        if (first && first.text() == "Self" && rs::path_segment_count(path) >= 2) {
            found = rs::without_spaces(rs::print(path));
            return Descend::No;
        }
        return Descend::Yes;
    }
};

}  // namespace

std::optional<std::string> first_self_path_text(Node function) {
    InvokerSelfPath visitor;
    walk_signature(function, [&](Node node) {
        // A hook can only decline a node, not end the walk. Declining the nodes that come after
        // the first find also keeps that find from being overwritten.
        if (visitor.found || node.is("use_declaration")) {
            return Descend::No;
        }
        return is_scoped_path(node) ? visitor.invoker_self_path_visit_path(node) : Descend::Yes;
    });
    return visitor.found;
}

namespace {

// The visitor of the Self-path walk: `found` is set at the first path of two or more
// segments that begins with `Self` and never cleared; the walk goes on into every
// segment's generic arguments either way.
struct SelfPathFinder {
    bool found = false;

    void self_path_visit_path(Node path) {
        Node first = rs::path_first_segment(path);
        if (first && first.text() == "Self" && rs::path_segment_count(path) >= 2) {
            found = true;
        }
    }
};

}  // namespace

// Tells only whether there is such a path, so it does no harm to go on after a find. `fn f() ->
// Vec<Self::Item>` gives true and `fn f(a: Self)` false.
bool signature_names_self_path(Node function) {
    SelfPathFinder finder;
    walk_signature(function, [&](Node node) {
        if (node.is("use_declaration")) {
            return Descend::No;  // a use tree is no path
        }
        if (is_scoped_path(node)) {
            finder.self_path_visit_path(node);
        }
        return Descend::Yes;
    });
    return finder.found;
}

// Only types and constants count; a function among the members gives none.
std::optional<std::string> associated_item_name(Node member) {
    if (member.is("type_item") || member.is("const_item")) {
        if (Node name = member.field("name")) {
            return std::string(name.text());
        }
    }
    return std::nullopt;
}

std::set<std::string> associated_item_names(Node impl_block) {
    std::set<std::string> names;
    Node body = impl_block.field("body");
    if (!body) {
        return names;
    }
    for (Node member : body.named_children()) {
        if (auto name = associated_item_name(member)) {
            names.insert(std::move(*name));
        }
    }
    return names;
}

// With `Foo` as `self_type`, `Tick` as `trait_path` and `Item` in `associated`, `Self::Item`
// becomes `<Foo as Tick>::Item`. Names not in the set, such as `Self::new`, stay as they are.
// `region` chooses between the signature's parts and the whole node, body included. Only
// replacements are recorded here; the caller makes the tokens.
void qualify_impl_self_path(Node node, SelfQualifier const& qualifier, Region region, Rewrites& rewrites) {
    auto hook = [&](Node at) {
        if (at.is("use_declaration")) {
            return Descend::No;
        }
        // The outermost test keeps the inner `Self::Item` of `Self::Item::MAX` from being taken
        // for a path of two segments.
        if (is_scoped_path(at) && is_outermost_scoped(at) && rs::path_segment_count(at) == 2) {
            Node first = rs::path_first_segment(at);
            Node second = at.field("name");
            if (first && first.text() == "Self" && second && qualifier.associated.contains(std::string(second.text()))) {
                Tokens qualified{rs::punct("<")};
                qualified.insert(qualified.end(), qualifier.self_type.begin(), qualifier.self_type.end());
                qualified.push_back(rs::ident("as"));
                qualified.insert(qualified.end(), qualifier.trait_path.begin(), qualifier.trait_path.end());
                qualified.push_back(rs::punct(">"));
                qualified.push_back(rs::punct("::"));
                qualified.push_back(rs::ident(second.text()));
                rewrites.replace(at, std::move(qualified));
                // The node is replaced as a whole, so nothing inside it should be replaced again.
                return Descend::No;
            }
        }
        return Descend::Yes;
    };
    if (region == Region::Signature) {
        walk_signature(node, hook);
    } else {
        walk(node, hook);
    }
}

// For a signature that exists only as tokens, which is parsed again first. One that does not parse
// gives false, the same answer as for one without such a path.
bool signature_names_self_path(Tokens const& signature) {
    auto piece = reparse_signature(signature);
    return piece && signature_names_self_path(piece->node);
}

// Takes type paths of any length and swaps only their first segment: with the trait `Tick`,
// `Self::Item` becomes `<Self as Tick>::Item`. Unlike `qualify_impl_self_path` it keeps `Self` and
// asks for no set of known names.
Rewrites qualify_self_type_paths(Node function, Tokens const& trait_path) {
    Rewrites rewrites;
    walk_signature(function, [&](Node node) {
        if (node.is("use_declaration")) {
            return Descend::No;
        }
        if (node.is("scoped_type_identifier") && is_outermost_scoped(node)) {
            Node first = rs::path_first_segment(node);
            if (first && first.text() == "Self") {
                Tokens qualified{rs::punct("<"), rs::ident("Self"), rs::ident("as")};
                qualified.insert(qualified.end(), trait_path.begin(), trait_path.end());
                qualified.push_back(rs::punct(">"));
                // Only `Self` is replaced and the walk goes on, so other paths deeper in the same
                // type are still reached.
                rewrites.replace(first, std::move(qualified));
            }
        }
        return Descend::Yes;
    });
    return rewrites;
}

namespace {

bool is_lifetime_node(Node node) { return node.is("lifetime") || node.is("label"); }

// The walk of an erased type text: every lifetime it reaches, `'static` and `'_`
// included, and every label, written as `'_`. The type itself is never changed: the
// rewrites apply to a copy of its tokens.
struct LifetimeEraser {
    Rewrites& rewrites;

    Descend operator()(Node node) const {
        if (is_lifetime_node(node)) {
            rewrites.replace(node, {rs::lifetime("'_")});
            return Descend::No;
        }
        return Descend::Yes;
    }
};

}  // namespace

// Types that differ only in the names of their lifetimes give the same text: `Foo<'a>` and
// `Foo<'static>` both give `Foo<'_>`. A lifetime that is left out stays out, so `&T` and `&'a T`
// do not agree.
std::string erased_type_text(Node type) {
    Rewrites rewrites;
    walk(type, LifetimeEraser{rewrites});
    return rs::without_spaces(rs::print(rs::tokens_of(type, rewrites)));
}

// `'static` needs no declaration and means the same everywhere, so it stays; another name may
// belong to a parameter that the place using the copy does not have.
void erase_lifetime(Node lifetime, Rewrites& rewrites) {
    if (rs::without_spaces(lifetime.text()) != "'static") {
        rewrites.replace(lifetime, {rs::lifetime("'_")});
    }
}

namespace {

// The walk of `erase_lifetimes`: every lifetime and label but `'static` as a fresh `'_`.
struct NonStaticLifetimeEraser {
    Rewrites& rewrites;

    Descend operator()(Node node) const {
        if (is_lifetime_node(node)) {
            erase_lifetime(node, rewrites);
            return Descend::No;
        }
        return Descend::Yes;
    }
};

// The walk of `rename_lifetimes`: a lifetime named as a pair's source takes the pair's
// new lifetime (the first matching pair); every other lifetime stays.
struct LifetimeRenamer {
    std::vector<std::pair<std::string, std::string>> const& renames;
    Rewrites& rewrites;

    Descend operator()(Node at) const {
        if (!at.is("lifetime")) {
            return Descend::Yes;
        }
        std::string name = rs::without_spaces(at.text());
        for (auto const& [from, to] : renames) {
            if (from == name) {
                rewrites.replace(at, {rs::lifetime(to)});
                break;
            }
        }
        return Descend::No;
    }
};

// The walk of `fill_elided_lifetimes`: the target in every `'_` and after every `&`
// written without a lifetime, outside trait objects and function pointers.
// A bare `&` is filled too: a method's output elision ties it to `self`, which a pointer type can't.
struct ElidedLifetimeFiller {
    std::string_view target;
    Rewrites& rewrites;

    Descend operator()(Node at) const {
        std::string_view kind = at.kind();
        if (kind == "dynamic_type" || (kind == "function_type" && !at.field("trait"))) {
            return Descend::No;  // trait objects and fn pointers keep their own elision
        }
        if (kind == "lifetime") {
            if (rs::without_spaces(at.text()) == "'_") {
                rewrites.replace(at, {rs::lifetime(target)});
            }
            return Descend::No;
        }
        if (kind == "reference_type") {
            bool has_lifetime = false;
            // A reference with a written lifetime, `'_` included, is left to the branch above,
            // which the walk reaches through the children. Adding one here as well would give the
            // reference two.
            for (Node child : at.named_children()) {
                has_lifetime = has_lifetime || child.is("lifetime");
            }
            if (!has_lifetime) {
                // The first child is the `&` itself. Replacing that token alone leaves the rest of
                // the type open to the walk: with the target `'a`, `&Vec<&T>` becomes `&'a Vec<&'a
                // T>`.
                Node ampersand = at.children().front();
                rewrites.replace(ampersand, {rs::punct("&"), rs::lifetime(target)});
            }
        }
        return Descend::Yes;
    }
};

}  // namespace

// Unlike `erased_type_text` this keeps `'static`, and it gives tokens, not text.
Tokens erase_lifetimes(Node type) {
    Rewrites rewrites;
    walk(type, NonStaticLifetimeEraser{rewrites});
    return rs::tokens_of(type, rewrites);
}

// Records into the caller's `Rewrites`, so one set can gather the changes of several passes before
// tokens are made from it.
void rename_lifetimes(std::vector<std::pair<std::string, std::string>> const& renames, Node node,
                      Rewrites& rewrites) {
    walk(node, LifetimeRenamer{renames, rewrites});
}

void fill_elided_lifetimes(std::string_view target, Node type, Rewrites& rewrites) {
    walk(type, ElidedLifetimeFiller{target, rewrites});
}

namespace {

// Each lifetime parameter of the generics, in order, paired with the fresh lifetime
// `'__fnr_l{i}` that stands for it in a `for<...>` binder; bounds are not carried.
std::vector<std::pair<std::string, std::string>> lifetime_replacements(Node generics) {
    std::vector<std::pair<std::string, std::string>> renames;
    if (!generics) {
        return renames;
    }
    for (Node parameter : generics.named_children()) {
        if (parameter.is("lifetime_parameter")) {
            Node name = parameter.field("name");
            // The number is the count of pairs made so far, not the parameter's position: in `<'a,
            // T, 'b>` the new name of `'a` is `'__fnr_l0` and that of `'b` is `'__fnr_l1`.
            renames.emplace_back(rs::without_spaces(name.text()), fmt::format("'__fnr_l{}", renames.size()));
        }
    }
    return renames;
}

// The new lifetimes of the pairs, in their order.
std::vector<std::string> replacement_lifetimes(std::vector<std::pair<std::string, std::string>> const& renames) {
    std::vector<std::string> lifetimes;
    for (auto const& [from, to] : renames) {
        lifetimes.push_back(to);
    }
    return lifetimes;
}

}  // namespace

// For `fn get<'a>(&self, key: &'a str) -> &str` the result is `for<'__fnr_l0, '__fnr_s>
// fn(&'__fnr_s Self, &'__fnr_l0 str) -> &'__fnr_s str`. The declared `'a` gets its new name, the
// receiver gets a lifetime of its own, and the bare `&` of the return type takes the receiver's.
// One `Rewrites` holds the changes for the return type and the parameter types.
Tokens fn_pointer_type(Node function) {
    auto renames = lifetime_replacements(function.field("type_parameters"));
    std::vector<std::string> binder = replacement_lifetimes(renames);

    Rewrites rewrites;
    Node return_type = function.field("return_type");
    if (return_type) {
        // This pass touches only lifetimes that the function declares, and the later fill only
        // `'_` and bare `&`, so the two do not replace the same node.
        rename_lifetimes(renames, return_type, rewrites);
    }

    Tokens parameters;
    if (Node self = receiver(function); self && self.is("self_parameter")) {
        std::string self_lifetime;
        bool is_mut = false;
        for (Node child : self.named_children()) {
            if (child.is("lifetime")) {
                self_lifetime = rs::without_spaces(child.text());
                // `&'a self` takes the new name of `'a` when the function declares it. A lifetime
                // declared elsewhere, such as on the `impl`, has no pair here and keeps its name.
                for (auto const& [from, to] : renames) {
                    if (from == self_lifetime) {
                        self_lifetime = to;
                        break;
                    }
                }
            } else if (child.is("mutable_specifier")) {
                is_mut = true;
            }
        }
        // `&self` has no lifetime to reuse, so it gets a new one, which the binder must declare as
        // well.
        if (self_lifetime.empty()) {
            self_lifetime = "'__fnr_s";
            binder.push_back(self_lifetime);
        }
        // Done only in this branch: without a receiver there is nothing to tie the output to, and
        // the return type gets the renames alone.
        if (return_type) {
            fill_elided_lifetimes(self_lifetime, return_type, rewrites);
        }
        parameters.push_back(rs::punct("&"));
        parameters.push_back(rs::lifetime(self_lifetime));
        if (is_mut) {
            parameters.push_back(rs::ident("mut"));
        }
        parameters.push_back(rs::ident("Self"));
        // The comma is pushed even when no parameter follows, since Rust allows a trailing one in
        // this list. That is why the loop below can begin without a comma.
        parameters.push_back(rs::punct(","));
    }
    bool first = true;
    for (auto const& parameter : typed_parameters(function.field("parameters"))) {
        if (!first) {
            parameters.push_back(rs::punct(","));
        }
        first = false;
        // The rename must be recorded before the next line takes the type's tokens. Elided
        // lifetimes in parameters can stay, since a function pointer type gives them fresh
        // lifetimes by itself.
        rename_lifetimes(renames, parameter.type, rewrites);
        rs::append_tokens(parameters, parameter.type, rewrites);
    }

    Tokens out;
    // The binder lists the renamed lifetimes first and then the receiver's new one, if there is
    // one. With neither, no `for<...>` is written: `fn add(a: u8, b: u8) -> u8` gives `fn(u8, u8)
    // -> u8`.
    if (!binder.empty()) {
        out.push_back(rs::ident("for"));
        out.push_back(rs::punct("<"));
        for (std::size_t i = 0; i < binder.size(); ++i) {
            if (i > 0) {
                out.push_back(rs::punct(","));
            }
            out.push_back(rs::lifetime(binder[i]));
        }
        out.push_back(rs::punct(">"));
    }
    out.push_back(rs::ident("fn"));
    out.push_back(rs::open('('));
    out.insert(out.end(), parameters.begin(), parameters.end());
    out.push_back(rs::close(')'));
    if (return_type) {
        out.push_back(rs::punct("->"));
        rs::append_tokens(out, return_type, rewrites);
    }
    return out;
}

}  // namespace varneth::mod_api_gen
