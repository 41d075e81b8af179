/*
 * Decides which functions in a parsed Rust module can be replaced and gives a fixed reason for
 * those that can't. function_exclusion_reason judges a function by its own signature and
 * attributes; the walks add the rules on the impl block and module around it, and enter inline
 * modules by calling themselves with a longer module path. collect_replaceable_candidates and
 * tally_exclusion_reasons apply the same block rules, so a rule changed in one has to change in
 * the other, or the "eligible" count no longer matches the list. check_replaceable_markers uses a
 * smaller set of rules on marked functions.
 */
#include "mod_api_gen/eligibility.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mod_api_gen/trait_owners.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_source/modules.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Descend;
using rs::Node;

namespace {

// Compares node kinds, not text, so one test serves both plain keywords such as "const" and the
// "extern_modifier" node, which covers `extern` with or without an ABI string.
bool has_modifier(Node function, std::string_view word) {
    for (Node child : function.children()) {
        if (child.is("function_modifiers")) {
            for (Node modifier : child.children()) {
                if (modifier.kind() == word) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Searches the signature at any depth, so `Option<impl Fn()>` counts too. The body is left out,
// because an `impl Trait` in a nested function says nothing about this one.
bool names_impl_trait(Node function) {
    bool found = false;
    function.for_each_child([&](Node child, std::string_view field) {
        if (field == "body" || field == "name" || child.is("visibility_modifier") || child.is("function_modifiers")) {
            return;
        }
        rs::walk(child, [&](Node node) {
            if (node.is("abstract_type")) {
                found = true;
                return Descend::No;
            }
            return Descend::Yes;
        });
    });
    return found;
}

// Takes a function or an impl block. `<'a>` gives false and `<'a, T>` true; any parameter kind not
// listed below counts as a type or const parameter.
bool has_type_or_const_generics(Node owner) {
    Node generics = owner.field("type_parameters");
    if (!generics) {
        return false;
    }
    for (Node parameter : generics.named_children()) {
        std::string_view kind = parameter.kind();
        if (kind != "lifetime_parameter" && kind != "attribute_item" && kind != "line_comment" &&
            kind != "block_comment") {
            return true;
        }
    }
    return false;
}

// The order of the checks is part of the result, since only the first reason is returned and the
// tally counts by it. `const async fn` gives "const", and a function with an `impl Into<u8>`
// parameter that returns `!` gives "impl Trait".
std::optional<std::string_view> signature_reason(Node function, OwnGenerics generics) {
    if (names_impl_trait(function)) {
        return "impl Trait";
    }
    if (has_modifier(function, "const")) {
        return "const";
    }
    if (has_modifier(function, "async")) {
        return "async";
    }
    if (has_modifier(function, "unsafe")) {
        return "unsafe";
    }
    if (has_modifier(function, "extern_modifier")) {
        return "extern ABI";
    }
    Node parameters = function.field("parameters");
    for (Node child : parameters.named_children()) {
        if (child.is("variadic_parameter")) {
            return "variadic";
        }
    }
    if (generics == OwnGenerics::Count && has_type_or_const_generics(function)) {
        return "function type/const generics";
    }
    // Only a bare `!` is matched; `-> (!)` is another kind of node and passes.
    if (Node output = function.field("return_type"); output && output.is("never_type")) {
        return "never return";
    }
    if (Node self = receiver(function)) {
        // `&self`, `&mut self` and `&'a self` all start with the `&` token. `mut self` doesn't,
        // and `self: &Self` is no self_parameter, so it is refused although its type is a
        // reference.
        bool by_reference = self.is("self_parameter") && self.children().front().is("&");
        if (!by_reference) {
            return "by-value/typed receiver";
        }
    }
    for (Node child : parameters.named_children()) {
        if (child.is("attribute_item")) {
            return "parameter attributes";
        }
    }
    return std::nullopt;
}

bool is_inline_always(rs::Attribute const& attribute) {
    Node arguments = attribute.arguments();
    if (!arguments || !arguments.text().starts_with('(')) {
        return false;
    }
    // Cuts off the two parentheses, so `(always)` is compared as `always`. A plain `#[inline]` has
    // no arguments and returned above.
    auto identifier = rs::parse_identifier(arguments.text().substr(1, arguments.text().size() - 2));
    return identifier && identifier->node.text() == "always";
}

}  // namespace

// The signature is judged before the attributes: `#[cfg(unix)] unsafe fn` gives "unsafe". Among
// the attributes the first in source order that matches wins, so `#[track_caller] #[cfg(unix)]`
// gives "track_caller".
std::optional<std::string_view> function_exclusion_reason(rs::Item const& function, OwnGenerics generics) {
    if (auto reason = signature_reason(function.node, generics)) {
        return reason;
    }
    for (auto const& attribute : function.attributes) {
        std::string_view name = attribute.single_identifier();
        if (name == "cfg" || name == "cfg_attr") {
            return "conditional function";
        }
        if (name == "test") {
            return "test function";
        }
        if (name == "track_caller") {
            return "track_caller";
        }
        if (name == "inline" && is_inline_always(attribute)) {
            return "inline(always)";
        }
    }
    return std::nullopt;
}

std::string tally_json(ExclusionTally const& tally) {
    // Starting from an object makes an empty tally print `{}`; a default-built value would print
    // `null`. The ordered type keeps the order of the map.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (auto const& [reason, count] : tally) {
        object[reason] = count;
    }
    return object.dump();
}

// With `type Out` and `const N` in the trait, a method returning `Self::Out` gives false, because
// that path is rewritten to go through the trait. `[u8; Self::N]` keeps its `Self` and gives true.
bool names_associated_constant(Node function, Node trait_path) {
    auto rewrites = qualify_self_type_paths(function, rs::tokens_of(trait_path));
    return signature_names_self_path(signature_tokens(function, rewrites));
}

namespace {

// Generic arguments are peeled off first, so `Foo<u8>` is judged as `Foo`. An owner such as `<T as
// Tick>::Out` is refused for its bracketed start, and references, tuples and slices are refused
// because their kinds aren't listed.
bool is_plain_type_path(Node type) {
    std::string_view kind = type.kind();
    if (kind == "generic_type") {
        return is_plain_type_path(type.field("type"));
    }
    if (kind == "scoped_type_identifier") {
        Node left = type.field("path");
        return !(left && left.is("bracketed_type"));
    }
    return kind == "type_identifier" || kind == "primitive_type";
}

std::string child_module(std::string const& module_path, Node module) {
    return module_path + "::" + std::string(module.field("name").text());
}

// Keeps the whole item, not just the node, because the callers need the attributes of each method
// for their checks.
std::vector<rs::Item> methods_of(Node impl_block) {
    std::vector<rs::Item> out;
    for (auto const& member : rs::items_of(impl_block)) {
        if (member.node.is("function_item")) {
            out.push_back(member);
        }
    }
    return out;
}

}  // namespace

// Appends in source order and leaves what is already in candidates. A function that fails a rule
// is passed over without a word; the reasons come from tally_exclusion_reasons.
void collect_replaceable_candidates(std::string const& module_path, std::vector<rs::Item> const& items,
                                    TraitContext const& traits, std::vector<ReplaceCandidate>& candidates) {
    // Taken anew for each item list, as every inline module has imports of its own.
    std::set<std::string> outside = outside_import_names(items);
    for (auto const& item : items) {
        Node node = item.node;
        if (node.is("function_item")) {
            if (mod_source::is_cfg_attribute(item.attributes) || function_exclusion_reason(item)) {
                continue;
            }
            Node body = node.field("body");
            rs::Position end = body.end();
            candidates.push_back({module_path, node, body, Node(), Node(), end.line, end.column});
        } else if (node.is("impl_item")) {
            if (mod_source::is_cfg_attribute(item.attributes) || has_type_or_const_generics(node) ||
                !is_plain_type_path(node.field("type")) || !node.field("body")) {
                continue;
            }
            Node trait = node.field("trait");
            // A returned reason means that the whole block is out. Inherent impls have no trait
            // and skip this step.
            if (trait && classify_trait_impl(module_path, node, traits.trait_names, traits.index, outside)) {
                continue;
            }
            Node trait_name = trait ? trait_last_segment(trait).name : Node();
            // All methods of a block share this one position, the end of the block and not of the
            // method.
            rs::Position end = node.field("body").end();
            for (auto const& method : methods_of(node)) {
                if (function_exclusion_reason(method) || !method.node.field("body")) {
                    continue;
                }
                if (trait && names_associated_constant(method.node, trait)) {
                    continue;
                }
                candidates.push_back(
                    {module_path, method.node, method.node.field("body"), node, trait_name, end.line, end.column});
            }
        } else if (node.is("mod_item") && node.field("body")) {
            // Skips the module with everything in it, so nothing below has to know about the
            // condition.
            if (mod_source::is_cfg_attribute(item.attributes) || mod_source::is_test_only(item.attributes)) {
                continue;
            }
            collect_replaceable_candidates(child_module(module_path, node), rs::items_of(node.field("body")), traits,
                                           candidates);
        }
    }
}

// Counts each function with a body once, under the first reason that holds. inherited is the
// reason of an enclosing module and replaces a function's own: in a `#[cfg(test)]` module even an
// `unsafe fn` counts as "conditional/test module".
void tally_exclusion_reasons(std::string const& module_path, std::vector<rs::Item> const& items,
                             TraitContext const& traits, std::optional<std::string_view> inherited,
                             ExclusionTally& tally) {
    std::set<std::string> outside = outside_import_names(items);
    // No reason means "eligible". A reason seen for the first time starts at zero, so reasons that
    // never occur have no entry.
    auto count = [&](std::optional<std::string_view> reason) { ++tally[std::string(reason.value_or("eligible"))]; };
    for (auto const& item : items) {
        Node node = item.node;
        if (node.is("function_item")) {
            count(inherited ? inherited : function_exclusion_reason(item));
        } else if (node.is("impl_item")) {
            // Each check below runs only while block is empty, which keeps the outermost and
            // earliest reason.
            std::optional<std::string_view> block = inherited;
            Node trait = node.field("trait");
            if (!block && mod_source::is_cfg_attribute(item.attributes)) {
                block = "conditional impl";
            }
            if (!block && has_type_or_const_generics(node)) {
                block = "impl type/const generics";
            }
            if (!block && !is_plain_type_path(node.field("type"))) {
                block = "non-path/qualified impl owner";
            }
            if (!block && trait) {
                block = classify_trait_impl(module_path, node, traits.trait_names, traits.index, outside);
            }
            if (!node.field("body")) {
                continue;
            }
            for (auto const& method : methods_of(node)) {
                if (block) {
                    count(block);
                } else if (trait && names_associated_constant(method.node, trait)) {
                    // Comes before the method's own reason, so an `unsafe fn` that names `Self::N`
                    // is counted here and not under "unsafe".
                    count("associated constant signature");
                } else {
                    count(function_exclusion_reason(method));
                }
            }
        } else if (node.is("mod_item") && node.field("body")) {
            // Unlike the collecting walk, this one enters conditional modules, because their
            // functions still have to be counted.
            std::optional<std::string_view> below = inherited;
            if (!below &&
                (mod_source::is_cfg_attribute(item.attributes) || mod_source::is_test_only(item.attributes))) {
                below = "conditional/test module";
            }
            tally_exclusion_reasons(child_module(module_path, node), rs::items_of(node.field("body")), traits, below,
                                    tally);
        } else if (node.is("trait_item")) {
            // Required methods have no body and aren't counted. inherited isn't looked at here, so
            // a default body in a test module still counts as "trait default body".
            for (auto const& member : rs::items_of(node)) {
                if (member.node.is("function_item") && member.node.field("body")) {
                    count("trait default body");
                }
            }
        }
    }
}

namespace {

bool is_marked(rs::Item const& function) {
    for (auto const& attribute : function.attributes) {
        Node path = attribute.path();
        if (!path) {
            continue;
        }
        // Only the last segment is compared, so `#[replaceable]` after an import marks a function
        // just as the full path does.
        Node last = path.is("scoped_identifier") ? path.field("name") : path;
        if (last && last.is("identifier") && last.text() == "replaceable") {
            return true;
        }
    }
    return false;
}

}  // namespace

// Stops at the first marked function that is refused. Records added before it stay in marked, so
// look at the result before using the list. Conditions on an enclosing module aren't checked: a
// marked method in a `#[cfg(...)] mod` is accepted.
Result<void> check_replaceable_markers(std::string const& module_path, std::vector<rs::Item> const& items,
                                       std::vector<MarkedFunction>& marked) {
    auto refuse = [](MarkedFunction const& record, std::string_view reason) {
        return fail("#[varneth_mod_api_macros::replaceable] on {}: {}", record.path, reason);
    };
    for (auto const& item : items) {
        Node node = item.node;
        if (node.is("function_item")) {
            if (!is_marked(item)) {
                continue;
            }
            // The null node stands for a free function, whose path has no impl owner in it.
            auto record = marked_function_record(module_path, Node(), node.field("name").text());
            if (auto reason = function_exclusion_reason(item)) {
                return refuse(record, *reason);
            }
            marked.push_back(std::move(record));
        } else if (node.is("impl_item")) {
            if (!node.field("body")) {
                continue;
            }
            for (auto const& method : methods_of(node)) {
                if (!is_marked(method)) {
                    continue;
                }
                auto record = marked_function_record(module_path, node, method.node.field("name").text());
                // The method's own reason goes first here, before those of its block, so the
                // message names what is wrong with the marked function itself.
                std::optional<std::string_view> reason = function_exclusion_reason(method);
                if (!reason && has_type_or_const_generics(node)) {
                    reason = "impl type/const generics";
                }
                if (!reason && mod_source::is_cfg_attribute(item.attributes)) {
                    reason = "conditional impl";
                }
                if (reason) {
                    return refuse(record, *reason);
                }
                marked.push_back(std::move(record));
            }
        } else if (node.is("mod_item") && node.field("body")) {
            // A refusal inside the nested module returns from this call too, and so ends the whole
            // walk.
            TRY(check_replaceable_markers(child_module(module_path, node), rs::items_of(node.field("body")), marked));
        }
    }
    return {};
}

}  // namespace varneth::mod_api_gen
