/*
 * Walks the syntax tree of a declaration and gathers the paths it mentions and the type parameters
 * it declares. The public methods at the end hand a node to a `Walk`, which dispatches on the
 * node's kind: `item` splits a declaration into generics, types, bounds and body, and these call
 * one another as types nest. Type position and bound position differ: a name met as a type is
 * recorded, while a trait met as a bound is entered just for its arguments. Results add up in the
 * caller's sets, which are not cleared here, so the order of walks does not matter.
 */
#include "mod_api_gen/internals/references.hpp"

#include <optional>

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;

namespace {

bool has_leading_separator(Node scoped) {
    if (scoped.field("path")) {
        return false;
    }
    auto children = scoped.children();
    return !children.empty() && children.front().kind() == "::";
}

// The segments of a path, joined by "::"; generic arguments and a qualified self left
// out. Empty for a node that is no path.
std::string segments_text(Node path) {
    if (!path) {
        return {};
    }
    std::string_view kind = path.kind();
    if (kind == "identifier" || kind == "type_identifier" || kind == "primitive_type" || kind == "self" ||
        kind == "super" || kind == "crate" || kind == "metavariable" || kind == "field_identifier") {
        return std::string(path.text());
    }
    if (kind == "generic_type" || kind == "generic_type_with_turbofish") {
        return segments_text(path.field("type"));
    }
    if (kind == "generic_function") {
        return segments_text(path.field("function"));
    }
    if (kind == "bracketed_type") {
        // `<T as Trait>::name` is `Trait::name`; `<T>::name` is `name` alone.
        for (Node child : path.named_children()) {
            if (child.is("qualified_type")) {
                return segments_text(child.field("alias"));
            }
        }
        return {};
    }
    // For `a::B<T>::new` the prefix recurses to `a::B`, the arguments dropped on the way, and the
    // result is `a::B::new`. A prefix that yields nothing, as in `::a` or `<T>::name`, leaves the
    // name alone, so a leading `::` is lost here and a caller that needs it has to put it back.
    if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
        std::string prefix = segments_text(path.field("path"));
        std::string name = segments_text(path.field("name"));
        return prefix.empty() ? name : prefix + "::" + name;
    }
    return {};
}

// `function_type` is left out, so `dyn Fn(A)` adds `A` but not `Fn`.
bool is_path_kind(std::string_view kind) {
    return kind == "type_identifier" || kind == "scoped_type_identifier" || kind == "primitive_type" ||
           kind == "generic_type";
}

// Whether any segment of a path carries arguments.
bool has_arguments(Node path) {
    if (!path) {
        return false;
    }
    std::string_view kind = path.kind();
    if (kind == "generic_type" || kind == "generic_type_with_turbofish" || kind == "function_type") {
        return true;
    }
    if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
        return has_arguments(path.field("path"));
    }
    return false;
}

// Follows the prefixes down to the leftmost segment, since in `::a::b::C` the separator belongs to
// the innermost node, `::a`.
bool begins_with_separator(Node path) {
    std::string_view kind = path.kind();
    if (kind == "generic_type") {
        return begins_with_separator(path.field("type"));
    }
    if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
        Node inner = path.field("path");
        return inner ? begins_with_separator(inner) : has_leading_separator(path);
    }
    return false;
}

class Walk {
public:
    explicit Walk(ReferenceCollector& out) : m_out(out) {}

    void type(Node node);
    void item(Node node);
    void generics(Node node);

private:
    ReferenceCollector& m_out;

    // `segments_text` drops a leading `::`, so it is put back here: `::a::B` is read as `a::B` and
    // stored as `::a::B`. That keeps it apart from a relative `a::B`.
    void record_type_path(Node path) {
        std::string text = segments_text(path);
        if (text.empty()) {
            return;
        }
        m_out.paths.insert(begins_with_separator(path) ? "::" + text : text);
    }
    // The generic arguments anywhere along a path.
    void path_arguments(Node path);
    void arguments(Node list);
    void bound(Node node);
    void dyn_bounds(std::vector<Node> const& bounds);
    void parameters(Node list);
    void body(Node node);
};

// Records no segment of the path itself, just what its arguments name: `A<X>::B<Y>` adds `X` and
// then `Y`. The prefix has to be followed because an earlier segment can carry its own list.
void Walk::path_arguments(Node path) {
    if (!path) {
        return;
    }
    std::string_view kind = path.kind();
    if (kind == "generic_type" || kind == "generic_type_with_turbofish") {
        path_arguments(path.field("type"));
        arguments(path.field("type_arguments"));
    } else if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
        path_arguments(path.field("path"));
    } else if (kind == "function_type") {
        // `Fn(A) -> B`: its parenthesised arguments.
        parameters(path.field("parameters"));
        type(path.field("return_type"));
    }
}

void Walk::arguments(Node list) {
    if (!list) {
        return;
    }
    for (Node argument : list.named_children()) {
        std::string_view kind = argument.kind();
        if (kind == "type_binding") {
            arguments(argument.field("type_arguments"));
            type(argument.field("type"));
        } else if (kind == "trait_bounds") {
            bound(argument);
        } else if (kind == "lifetime" || kind == "block" || kind == "line_comment" || kind == "block_comment" ||
                   kind.ends_with("_literal") || kind == "negative_literal" || kind == "const_block") {
            // Lifetimes record nothing; const arguments are expressions, never looked at.
        } else {
            type(argument);
        }
    }
}

// A bound leads to types but is not recorded as one: `Into<a::B>` adds `a::B` and not `Into`, and
// a plain `Clone` adds nothing. Wrapper kinds are unwrapped until a path or a function type
// remains.
void Walk::bound(Node node) {
    if (!node) {
        return;
    }
    std::string_view kind = node.kind();
    if (kind == "trait_bounds") {
        for (Node child : node.named_children()) {
            bound(child);
        }
    } else if (kind == "higher_ranked_trait_bound") {
        generics(node.field("type_parameters"));
        bound(node.field("value"));
    } else if (kind == "removed_trait_bound") {
        for (Node child : node.named_children()) {
            bound(child);
        }
    } else if (kind == "function_type") {
        path_arguments(node);
    } else if (kind == "generic_type" || kind == "scoped_type_identifier") {
        path_arguments(node);
    } else if (kind == "bounded_type") {
        for (Node child : node.named_children()) {
            bound(child);
        }
    }
    // A lone name or a lifetime records nothing.
}

// Two passes over the bounds of one trait object. The first stores traits written without
// arguments and without a leading `::`, so `dyn Draw + Send` adds `Draw` and `Send`. The second
// collects what arguments name, so `dyn Into<A>` adds `A` alone.
void Walk::dyn_bounds(std::vector<Node> const& bounds) {
    for (Node node : bounds) {
        Node path = node.is("higher_ranked_trait_bound") ? node.field("value") : node;
        if (path && is_path_kind(path.kind()) && !begins_with_separator(path) && !has_arguments(path)) {
            record_type_path(path);
        }
    }
    for (Node node : bounds) {
        bound(node);
    }
}

void Walk::parameters(Node list) {
    if (!list) {
        return;
    }
    for (Node parameter : list.named_children()) {
        std::string_view kind = parameter.kind();
        if (kind == "parameter") {
            type(parameter.field("type"));
        } else if (kind == "self_parameter") {
            m_out.paths.insert("Self");
        } else if (kind == "attribute_item" || kind == "variadic_parameter" || kind == "line_comment" ||
                   kind == "block_comment") {
        } else {
            type(parameter);  // a bare type in `fn(A)` or `Fn(A)`
        }
    }
}

// The recording half of the walk: nested types are unwrapped until a name is left, so
// `&[Vec<a::B>; 4]` adds `Vec` and `a::B`. A type parameter used as a type goes into `paths` as
// well; `type_params` is what lets a reader of the sets tell it from a real path.
void Walk::type(Node node) {
    if (!node) {
        return;
    }
    std::string_view kind = node.kind();
    if (kind == "type_identifier" || kind == "primitive_type") {
        record_type_path(node);
    } else if (kind == "scoped_type_identifier") {
        Node path = node.field("path");
        // Must be tested before the path is recorded: `segments_text` would give `Trait::Name` for
        // this form, whereas here `<T as Trait>::Name` adds `T`.
        if (path && path.is("bracketed_type")) {
            // `<T as Trait>::Name`: only the self type counts.
            for (Node child : path.named_children()) {
                type(child.is("qualified_type") ? child.field("type") : child);
            }
            return;
        }
        record_type_path(node);
        path_arguments(node);
    } else if (kind == "generic_type") {
        type(node.field("type"));
        arguments(node.field("type_arguments"));
    } else if (kind == "reference_type" || kind == "pointer_type") {
        type(node.field("type"));
    } else if (kind == "array_type") {
        type(node.field("element"));  // the length is an expression
    } else if (kind == "tuple_type") {
        for (Node child : node.named_children()) {
            type(child);
        }
    } else if (kind == "function_type") {
        if (Node trait = node.field("trait")) {
            record_type_path(trait);
        }
        parameters(node.field("parameters"));
        type(node.field("return_type"));
    } else if (kind == "dynamic_type") {
        dyn_bounds({node.field("trait")});
    } else if (kind == "abstract_type") {
        bound(node.field("trait"));
    } else if (kind == "bounded_type") {
        // `dyn A + B`: the object's bounds go on after the first; `impl A + B` likewise.
        auto children = node.named_children();
        // The emptiness test also guards `front()` and the `begin() + 1` below. For `dyn A + B`
        // the first child holds just `A`, so `B` is joined to it before both are treated as bounds
        // of one object.
        if (!children.empty() && children.front().is("dynamic_type")) {
            std::vector<Node> bounds{children.front().field("trait")};
            bounds.insert(bounds.end(), children.begin() + 1, children.end());
            dyn_bounds(bounds);
        } else {
            for (Node child : children) {
                child.is("abstract_type") ? type(child) : bound(child);
            }
        }
    }
    // Never, unit, inferred and macro types record nothing.
}

// Serves parameter lists and where clauses alike, told apart by the kind of each child. For `<T:
// Into<A> = B>` the name `T` goes to `type_params`, and `A` and `B` go to `paths`.
void Walk::generics(Node node) {
    if (!node) {
        return;
    }
    for (Node child : node.named_children()) {
        std::string_view kind = child.kind();
        if (kind == "type_parameter" || kind == "constrained_type_parameter" || kind == "optional_type_parameter") {
            Node name = child.field("name") ? child.field("name") : child.field("left");
            if (name && name.is("type_identifier")) {
                m_out.type_params.insert(std::string(name.text()));
            } else if (name && name.is("type_parameter")) {
                m_out.type_params.insert(std::string(name.field("name").text()));
                bound(name.field("bounds"));
            }
            bound(child.field("bounds"));
            type(child.field("default_type"));
        } else if (kind == "const_parameter") {
            type(child.field("type"));
        } else if (kind == "where_predicate") {
            // The left side is a type being used, not declared: `Vec<T>: Into<A>` adds `Vec`, `T`
            // and `A` to `paths` and leaves `type_params` as it was.
            Node left = child.field("left");
            if (left && left.is("higher_ranked_trait_bound")) {
                bound(left);
            } else if (left && !left.is("lifetime")) {
                type(left);
            }
            bound(child.field("bounds"));
        }
    }
}

void Walk::body(Node node) {
    rs::walk(node, [&](Node inner) {
        if (inner == node) {
            return rs::Descend::Yes;
        }
        // `let` is exempt so that the walk reaches the calls in its initialiser: `let x = a::f();`
        // adds `a::f`.
        if (rs::is_item_kind(inner.kind()) && !inner.is("macro_invocation") && !inner.is("let_declaration")) {
            return rs::Descend::No;  // items declared inside a body are their own
        }
        if (inner.is("call_expression")) {
            // A callee that is no path gives an empty text and is skipped. Turbofish arguments are
            // dropped: `a::f::<u8>()` adds `a::f`. Calls inside the arguments are still reached,
            // because the walk descends afterwards.
            if (std::string callee = segments_text(inner.field("function")); !callee.empty()) {
                m_out.paths.insert(callee);
            }
        }
        return rs::Descend::Yes;
    });
}

// Members and variants come back through here, so the type parameters of a method join those of
// its impl: `impl<T> S<T> { fn f<U>() {} }` yields `T` and `U`.
void Walk::item(Node node) {
    if (!node) {
        return;
    }
    std::string_view kind = node.kind();
    if (kind == "mod_item" || kind == "use_declaration" || kind == "macro_invocation" ||
        kind == "macro_definition" || kind == "extern_crate_declaration") {
        return;
    }
    generics(node.field("type_parameters"));
    if (kind == "impl_item") {
        bound(node.field("trait"));
        type(node.field("type"));
    } else if (kind == "trait_item") {
        bound(node.field("bounds"));
    } else if (kind == "associated_type") {
        bound(node.field("bounds"));
        type(node.field("type"));
    } else if (kind == "const_item" || kind == "static_item" || kind == "type_item") {
        type(node.field("type"));
    } else if (kind == "function_item" || kind == "function_signature_item") {
        parameters(node.field("parameters"));
        type(node.field("return_type"));
    }
    // The where clause is looked up by kind among the children, and before the return below, so
    // that a declaration with no body still has it read.
    for (Node child : node.named_children()) {
        if (child.is("where_clause")) {
            generics(child);
        }
    }
    Node inside = node.field("body");
    if (!inside) {
        return;
    }
    std::string_view body_kind = inside.kind();
    if (body_kind == "block") {
        body(inside);
    } else if (body_kind == "declaration_list") {
        for (Node member : inside.named_children()) {
            item(member);
        }
    } else if (body_kind == "field_declaration_list" || body_kind == "ordered_field_declaration_list") {
        for (Node field : inside.named_children()) {
            if (field.is("field_declaration")) {
                type(field.field("type"));
            } else if (body_kind == "ordered_field_declaration_list" && field.field_name() == "type") {
                // Tuple fields are bare types in the list; the field-name test keeps out other
                // children, such as a visibility. `struct P(pub A, B)` adds `A` and `B`.
                type(field);
            }
        }
    } else if (body_kind == "enum_variant_list") {
        for (Node variant : inside.named_children()) {
            if (variant.is("enum_variant")) {
                item(variant);  // its fields; the discriminant is an expression
            }
        }
    }
}

}  // namespace

void ReferenceCollector::walk_item(Node item) { Walk(*this).item(item); }
void ReferenceCollector::walk_type(Node type) { Walk(*this).type(type); }
void ReferenceCollector::walk_generics(Node generics) { Walk(*this).generics(generics); }

}  // namespace varneth::mod_api_gen
