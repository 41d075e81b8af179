/*
 * Takes one parsed item at a time and does two things with it: queues source edits on the
 * builder's file, and hands a signature and the collected references to record_internal.
 * index_item drives the work, first passing over test code, then recording the item itself, then
 * going on to its fields, impl members or inner items. The signature is rebuilt from tokens with
 * the parts that don't matter to a user left out, so it is independent of the queued edits. The
 * conditions of enclosing blocks and modules travel in the builder's cfg_stack, which must be back
 * at its old depth when a block is done.
 */
#include "mod_api_gen/internals/collection.hpp"

#include <fmt/core.h>

#include "mod_api_gen/internals/edits.hpp"
#include "mod_api_gen/internals/references.hpp"
#include "mod_api_gen/walkers.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Node;
using rs::Tokens;

namespace {

// One field of a named or unnamed field list.
struct FieldParts {
    // Attributes stay apart from the start..last range, so a copy can choose which of them to
    // write.
    std::vector<rs::Attribute> attributes;
    Node first;  // its first attribute, visibility or name/type
    Node visibility;
    Node name;  // null in an unnamed list
    Node type;
    // In a named list both ends are the field_declaration node itself; in an unnamed one the range
    // runs from the visibility, or the type if there is none, to the type.
    Node start;  // the first node after its attributes
    Node last;
};

// Gives both list shapes the same form, in source order. A null list or another kind of node gives
// no fields. Test-only fields are included, because index_fields has to count them; callers filter
// them out themselves.
std::vector<FieldParts> fields_of(Node list) {
    std::vector<FieldParts> fields;
    if (!list) {
        return fields;
    }
    if (list.is("field_declaration_list")) {
        for (Node child : list.named_children()) {
            if (child.is("field_declaration")) {
                rs::Item item = rs::item_of(child);
                Node visibility;
                for (Node part : child.named_children()) {
                    if (part.is("visibility_modifier")) {
                        visibility = part;
                    }
                }
                fields.push_back({item.attributes, item.first, visibility, child.field("name"), child.field("type"),
                                  child, child});
            }
        }
    } else if (list.is("ordered_field_declaration_list")) {
        // Fields are the runs between commas: attributes, a visibility, the type.
        Node start;
        // These two carry over from one child to the next until a type closes the field. For `(pub
        // A, B)`, `pub` sets both, `A` completes the first field and clears them, and `B` then
        // starts and completes the second with a null visibility.
        Node visibility;
        for (Node child : list.children()) {
            std::string_view kind = child.kind();
            // Attributes are skipped here so that `start` lands behind them; item_of(start) finds
            // them again below.
            if (kind == "(" || kind == ")" || kind == "," || child.is("attribute_item") || rs::is_doc_comment(child) ||
                child.is("line_comment") || child.is("block_comment")) {
                continue;
            }
            if (!start) {
                start = child;
            }
            // A visibility opens a field but doesn't end it, so the loop goes on to the type with
            // `start` still set.
            if (child.is("visibility_modifier")) {
                visibility = child;
                continue;
            }
            rs::Item item = rs::item_of(start);
            fields.push_back({item.attributes, item.first, visibility, Node(), child, start, child});
            // Without this reset the next field would take over this one's start and visibility.
            start = Node();
            visibility = Node();
        }
    }
    return fields;
}

// A doc comment never matches, not even when `names` holds "doc", so callers that care about
// documentation have to test for it separately.
bool attribute_named(rs::Attribute const& attribute, std::initializer_list<std::string_view> names) {
    if (attribute.is_doc_comment()) {
        return false;
    }
    for (auto name : names) {
        if (attribute.single_identifier() == name) {
            return true;
        }
    }
    return false;
}

// Writes the attributes named in `kept`, in their order. A copied declaration keeps its
// conditions and `non_exhaustive`; a struct or enum copied whole keeps `non_exhaustive` alone.
void append_kept_attributes(Tokens& out, std::vector<rs::Attribute> const& attributes,
                            std::initializer_list<std::string_view> kept) {
    for (auto const& attribute : attributes) {
        if (attribute_named(attribute, kept)) {
            rs::append_tokens(out, attribute.item);
        }
    }
}

// Writes every attribute but doc comments, in their order.
void drop_doc_attributes(Tokens& out, std::vector<rs::Attribute> const& attributes) {
    for (auto const& attribute : attributes) {
        // Documentation comes in two forms, `/// text` and an attribute named `doc`, and
        // attribute_named answers false for the first, hence both tests.
        if (!attribute.is_doc_comment() && !attribute_named(attribute, {"doc"})) {
            rs::append_tokens(out, attribute.item);
        }
    }
}

// The token "pub " goes in front of: the first one after the visibility.
Node anchor_of(Node node) {
    // For `pub(crate) unsafe fn raw()` this stops at the part with `unsafe`, not at `fn`, so an
    // added visibility comes before the qualifiers as Rust requires. The result is null if nothing
    // but skipped children is found.
    for (Node child : node.children()) {
        if (!child.is("visibility_modifier") && !child.is("attribute_item") && !rs::is_doc_comment(child) &&
            !child.is("line_comment") && !child.is("block_comment")) {
            return child;
        }
    }
    return {};
}

// The fields that are not test code, each private and with only its cfg and
// non_exhaustive attributes, one comma between neighbours.
Tokens strip_fields(Node list) {
    // A null list gives no tokens, and a node of another kind is copied unchanged.
    if (!list || (!list.is("field_declaration_list") && !list.is("ordered_field_declaration_list"))) {
        return list ? rs::tokens_of(list) : Tokens{};
    }
    bool named = list.is("field_declaration_list");
    Tokens out{rs::open(named ? '{' : '(')};
    bool first = true;
    for (auto const& field : fields_of(list)) {
        // The test comes before the comma is written, so a dropped field leaves no stray comma:
        // `(pub A, #[cfg(test)] B, #[cfg(unix)] &'a T)` becomes `(A , # [cfg (unix)] & 'a T)`. A
        // trailing comma in the source disappears the same way.
        if (mod_source::is_test_only(field.attributes)) {
            continue;
        }
        if (!first) {
            out.push_back(rs::punct(","));
        }
        first = false;
        append_kept_attributes(out, field.attributes, {"cfg", "cfg_attr", "non_exhaustive"});
        // The visibility lies inside start..last, so it is removed by rewriting it to an empty
        // token list while the range is copied.
        rs::Rewrites rewrites;
        if (field.visibility) {
            rewrites.replace(field.visibility, {});
        }
        rs::append_tokens(out, rs::tokens_of_range(field.start, field.last, rewrites));
    }
    out.push_back(rs::close(named ? '}' : ')'));
    return out;
}

// Copies a trait with its members but cuts each default method body down to `;`, so editing such a
// body leaves the signature as it was. `fn go(&self) { }` becomes `fn go (& self) ;`. The value of
// an associated const stays, unlike that of a free const in value_item_tokens.
Tokens trait_signature_copy(Node trait) {
    rs::Rewrites rewrites;
    if (Node visibility = visibility_of(trait)) {
        rewrites.replace(visibility, {});
    }
    if (Node body = trait.field("body")) {
        Tokens members{rs::open('{')};
        for (auto const& member : rs::items_of(body)) {
            // Member attributes other than documentation are kept here, not just the short list
            // used for fields and variants.
            drop_doc_attributes(members, member.attributes);
            if (member.node.is("function_item") && member.node.field("body")) {
                rs::Rewrites no_body;
                no_body.replace(member.node.field("body"), {rs::punct(";")});
                rs::append_tokens(members, member.node, no_body);
            } else {
                rs::append_tokens(members, member.node);
            }
        }
        members.push_back(rs::close('}'));
        rewrites.replace(body, std::move(members));
    }
    return rs::tokens_of(trait, rewrites);
}

// Rebuilds the variant list with single commas between the variants that remain. Only the
// visibility and the body are rewritten, so an explicit discriminant such as `A = 1` stays part of
// the signature.
Tokens enum_variants_copy(Node list) {
    Tokens out{rs::open('{')};
    bool first = true;
    for (Node variant : list.named_children()) {
        if (!variant.is("enum_variant")) {
            continue;
        }
        rs::Item item = rs::item_of(variant);
        if (mod_source::is_test_only(item.attributes)) {
            continue;
        }
        if (!first) {
            out.push_back(rs::punct(","));
        }
        first = false;
        append_kept_attributes(out, item.attributes, {"cfg", "cfg_attr", "non_exhaustive"});
        rs::Rewrites rewrites;
        if (Node visibility = visibility_of(variant)) {
            rewrites.replace(visibility, {});
        }
        if (Node body = variant.field("body")) {
            rewrites.replace(body, strip_fields(body));
        }
        rs::append_tokens(out, variant, rewrites);
    }
    out.push_back(rs::close('}'));
    return out;
}

// Gives the kind word used in entries, marks and labels. A union counts as "struct". The empty
// result for other nodes tells index_item to leave the item alone, and the views refer to
// literals, so they outlive the node.
std::string_view kind_text(Node node) {
    std::string_view kind = node.kind();
    if (kind == "const_item") return "const";
    if (kind == "enum_item") return "enum";
    if (kind == "function_item") return "fn";
    if (kind == "mod_item") return "mod";
    if (kind == "static_item") return "static";
    if (kind == "struct_item" || kind == "union_item") return "struct";
    if (kind == "trait_item") return "trait";
    if (kind == "type_item") return "type";
    return {};
}

// Names of type parameters alone: `<'a, T: Copy>` gives just `T`, and const parameters are left
// out too. A null list gives no names.
std::vector<std::string> type_parameter_names(Node generics) {
    std::vector<std::string> names;
    if (!generics) {
        return names;
    }
    for (Node parameter : generics.named_children()) {
        if (parameter.is("type_parameter") || parameter.is("constrained_type_parameter") ||
            parameter.is("optional_type_parameter")) {
            // Depending on the form of the parameter, its name sits under `name` or under `left`.
            Node name = parameter.field("name") ? parameter.field("name") : parameter.field("left");
            if (name) {
                names.emplace_back(name.text());
            }
        }
    }
    return names;
}

Node where_clause_of(Node node) {
    for (Node child : node.named_children()) {
        if (child.is("where_clause")) {
            return child;
        }
    }
    return {};
}

// `const NAME<G>: T`, `static mut NAME: T`.
Tokens value_item_tokens(Node node, std::string_view keyword) {
    // The value is left out, so `static mut S: u8 = 0;` becomes `static mut S : u8` and a new
    // value doesn't change the signature. No semicolon is written either.
    Tokens out{rs::ident(keyword)};
    for (Node child : node.children()) {
        if (child.is("mutable_specifier")) {
            out.push_back(rs::ident("mut"));
        }
    }
    rs::append_tokens(out, node.field("name"));
    if (Node generics = node.field("type_parameters")) {
        rs::append_tokens(out, generics);
    }
    out.push_back(rs::punct(":"));
    rs::append_tokens(out, node.field("type"));
    return out;
}

// Records each field as `owner::name`, or `owner::position` in an unnamed list. `generics` are
// those of the declaring type, and `widen` is false for enum variants, whose fields Rust doesn't
// let carry a visibility.
void index_fields(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                  std::string const& owner, Node list, Node generics, bool widen) {
    auto parameters = type_parameter_names(generics);
    std::size_t position = 0;
    for (auto const& field : fields_of(list)) {
        // The position advances before the test-only check, so skipped fields still use up a
        // number: with the second of three fields under `#[cfg(test)]`, the entries are `::0` and
        // `::2`.
        std::size_t index = position++;
        if (mod_source::is_test_only(field.attributes)) {
            continue;
        }
        std::string name = field.name ? std::string(field.name.text()) : std::to_string(index);
        std::string path = owner + "::" + name;
        // With no visibility to replace, `pub ` goes in front of the name or, in a tuple struct,
        // the type. Either lies behind the field's attributes.
        if (widen) {
            widen_visibility(builder.files[file], field.visibility, field.name ? field.name : field.type,
                             "field");
        }
        if (builder.mark_deprecated) {
            add_deprecation_mark(builder.files[file], field.attributes, field.first, "field", path);
        }
        ReferenceCollector references;
        // The type parameters are declared on the owner and not on the field, so the collector
        // must be given their names before it walks the field's type.
        references.type_params.insert(parameters.begin(), parameters.end());
        references.walk_type(field.type);
        record_internal(builder, module_path, path, "field", field.attributes, rs::tokens_of(field.type),
                        std::move(references));
    }
}

}  // namespace

void index_impl_member(InternalsBuilder& builder, std::size_t file, std::string const& module_path,
                       std::string const& owner, Node impl_block, rs::Item const& member) {
    ReferenceCollector references;
    // The block's generics, where clause and self type are walked for each member because the
    // member's signature repeats them.
    references.walk_generics(impl_block.field("type_parameters"));
    Node where = where_clause_of(impl_block);
    references.walk_generics(where);
    references.walk_type(impl_block.field("type"));
    references.walk_item(member.node);

    std::string_view kind = member.node.is("const_item")      ? "const"
                            : member.node.is("function_item") ? "method"
                            : member.node.is("type_item")     ? "type"
                                                              : "";
    // Other nodes in the block, such as macro calls, have no kind here and leave before any edit
    // is queued.
    if (kind.empty() || mod_source::is_test_only(member.attributes)) {
        return;
    }
    std::string path = fmt::format("{}::{}", owner, member.node.field("name").text());
    if (builder.mark_deprecated) {
        add_deprecation_mark(builder.files[file], member.attributes, member.first, kind, path);
    }
    widen_visibility(builder.files[file], visibility_of(member.node), anchor_of(member.node), std::string(kind));

    // Each member's signature is a whole impl block with that one member in it, for example `impl
    // < T > W < T > where T : Copy { fn get (& self) -> T }`. A changed bound on the block
    // therefore changes the signature of every member recorded from it.
    Tokens signature{rs::ident("impl")};
    if (Node generics = impl_block.field("type_parameters")) {
        rs::append_tokens(signature, generics);
    }
    rs::append_tokens(signature, impl_block.field("type"));
    if (where) {
        rs::append_tokens(signature, where);
    }
    signature.push_back(rs::open('{'));
    if (kind == "const") {
        rs::append_tokens(signature, value_item_tokens(member.node, "const"));
    } else if (kind == "method") {
        rs::append_tokens(signature, signature_tokens(member.node));
    } else {
        // Written piece by piece instead of copied, which leaves out the visibility: `pub type Out
        // = u8;` gives `type Out = u8 ;`.
        signature.push_back(rs::ident("type"));
        rs::append_tokens(signature, member.node.field("name"));
        if (Node generics = member.node.field("type_parameters")) {
            rs::append_tokens(signature, generics);
        }
        signature.push_back(rs::punct("="));
        rs::append_tokens(signature, member.node.field("type"));
        signature.push_back(rs::punct(";"));
    }
    signature.push_back(rs::close('}'));
    record_internal(builder, module_path, path, std::string(kind), member.attributes, signature, std::move(references));
}

// Bounds and defaults are dropped and const parameters appear by name, so `S<'a, T: Copy>` in
// module `m` becomes `m::S<'_,T>`. Without parameters no angle brackets are written.
std::string owner_type_text(std::string const& module_path, std::string_view name, Node generics) {
    std::string text(name);
    if (generics) {
        std::vector<std::string> parts;
        for (Node parameter : generics.named_children()) {
            if (parameter.is("lifetime_parameter") || parameter.is("lifetime")) {
                parts.emplace_back("'_");
            } else if (parameter.is("const_parameter") || parameter.is("type_parameter") ||
                       parameter.is("constrained_type_parameter") || parameter.is("optional_type_parameter")) {
                Node parameter_name = parameter.field("name") ? parameter.field("name") : parameter.field("left");
                if (parameter_name) {
                    parts.emplace_back(parameter_name.text());
                }
            }
        }
        if (!parts.empty()) {
            text += "<";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                text += (i == 0 ? "" : ",") + parts[i];
            }
            text += ">";
        }
    }
    return module_path + "::" + text;
}

// The visibility is cut for each kind handled here, so widening an item doesn't alter its
// signature.
std::optional<Tokens> signature_copy(rs::Item const& item) {
    Node node = item.node;
    std::string_view kind = node.kind();
    rs::Rewrites rewrites;
    if (Node visibility = visibility_of(node)) {
        rewrites.replace(visibility, {});
    }
    Tokens out;
    if (kind == "struct_item" || kind == "union_item") {
        // A union gets no kept attribute, since Rust allows `non_exhaustive` on structs, enums and
        // variants but not on unions.
        if (kind == "struct_item") {
            append_kept_attributes(out, item.attributes, {"non_exhaustive"});
        }
        if (Node body = node.field("body")) {
            rewrites.replace(body, strip_fields(body));
        }
    } else if (kind == "enum_item") {
        append_kept_attributes(out, item.attributes, {"non_exhaustive"});
        if (Node body = node.field("body")) {
            rewrites.replace(body, enum_variants_copy(body));
        }
    } else if (kind == "trait_item") {
        // Returns at once because trait_signature_copy builds its own rewrites, the visibility
        // included; the ones collected above are not used.
        return trait_signature_copy(node);
    } else if (kind != "type_item") {
        return std::nullopt;
    }
    rs::append_tokens(out, node, rewrites);
    return out;
}

void index_item(InternalsBuilder& builder, std::size_t file, std::string const& module_path, rs::Item const& item,
                bool members) {
    Node node = item.node;
    // `const _` can't be referred to and may occur many times in one module, so it gets neither an
    // entry nor an edit.
    if (node.is("const_item") && node.field("name").text() == "_") {
        return;
    }
    if (mod_source::is_test_only(item.attributes)) {
        return;
    }
    if (node.is("impl_item")) {
        // Trait impls are left out: Rust allows no visibility on their members. Without the
        // members flag an inherent block adds nothing either, as the block has no entry of its
        // own.
        if (!members || node.field("trait") || !node.field("body")) {
            return;
        }
        std::string owner = fmt::format("{}::{}", module_path, erased_type_text(node.field("type")));
        // The block's conditions apply to each member, so they stay on the stack while the members
        // are recorded. Cutting back to the saved depth removes just what was added here and keeps
        // the conditions of enclosing modules.
        std::size_t depth = builder.cfg_stack.size();
        for (auto& text : mod_source::cfg_texts(item.attributes)) {
            builder.cfg_stack.push_back(std::move(text));
        }
        for (auto const& member : rs::items_of(node.field("body"))) {
            index_impl_member(builder, file, module_path, owner, node, member);
        }
        builder.cfg_stack.resize(depth);
        return;
    }
    std::string_view kind = kind_text(node);
    if (kind.empty()) {
        return;
    }
    std::string path = fmt::format("{}::{}", module_path, node.field("name").text());
    if (builder.mark_deprecated) {
        add_deprecation_mark(builder.files[file], item.attributes, item.first, kind, path);
    }
    // The mark goes in front of the attributes and `pub` behind them. Without attributes both land
    // on the same byte, and render_file_edits settles their order.
    widen_visibility(builder.files[file], visibility_of(node), anchor_of(node), std::string(kind));
    ReferenceCollector references;
    references.walk_item(node);

    Tokens signature;
    if (node.is("const_item")) {
        signature = value_item_tokens(node, "const");
    } else if (node.is("static_item")) {
        signature = value_item_tokens(node, "static");
    } else if (node.is("mod_item")) {
        // A module's signature is its name alone; its items have entries of their own, so a change
        // inside doesn't touch it.
        signature = {rs::ident("mod")};
        rs::append_tokens(signature, node.field("name"));
    } else if (node.is("function_item")) {
        signature = signature_tokens(node);
    } else {
        // Only structs, unions, enums, traits and type aliases get this far, and signature_copy
        // handles each of them, so the empty fallback is there for form.
        signature = signature_copy(item).value_or(Tokens{});
    }
    record_internal(builder, module_path, path, std::string(kind), item.attributes, signature, std::move(references));

    bool is_struct = node.is("struct_item") || node.is("union_item");
    // A widening-only run visits struct fields even without the members flag, because they need
    // their `pub` and, if asked for, their mark.
    if (is_struct && (members || builder.widen_only)) {
        index_fields(builder, file, module_path, owner_type_text(module_path, node.field("name").text(),
                                                                 node.field("type_parameters")),
                     node.field("body"), node.field("type_parameters"), true);
    }
    // Variants get no entry themselves; their shape is part of the enum's signature. Their fields
    // hang under the variant, as in `m::E::A::0`, and are not widened.
    if (node.is("enum_item") && members) {
        if (Node body = node.field("body")) {
            for (Node variant : body.named_children()) {
                if (!variant.is("enum_variant") || mod_source::is_test_only(rs::item_of(variant).attributes)) {
                    continue;
                }
                index_fields(builder, file, module_path, fmt::format("{}::{}", path, variant.field("name").text()),
                             variant.field("body"), node.field("type_parameters"), false);
            }
        }
    }
    if (node.is("mod_item") && members) {
        // `mod name;` has no body here, so nothing follows it.
        if (Node body = node.field("body")) {
            std::size_t depth = builder.cfg_stack.size();
            // Pushed after the module's own entry is recorded, since that call already receives
            // the module's attributes. The inner items then inherit the condition and take `path`
            // as their module path.
            for (auto& text : mod_source::cfg_texts(item.attributes)) {
                builder.cfg_stack.push_back(std::move(text));
            }
            for (auto const& inner : rs::items_of(body)) {
                index_item(builder, file, path, inner, true);
            }
            builder.cfg_stack.resize(depth);
        }
    }
}

}  // namespace varneth::mod_api_gen
