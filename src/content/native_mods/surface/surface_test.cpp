// The surface and uses-table readers on small documents written here: what refuses a
// document and with which text, the defaults of absent keys, and the id rules.
#include "content/native_mods/surface/surface.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varneth::native_mods::surface {
namespace {

// A surface of schema 2 with the given lists (a JSON text of `"key": [...]` pairs).
std::string surface_with(std::string const& lists) {
    // The head is fixed, so a case can only go wrong in its lists or by repeating one of the
    // head's keys. The comma is added only when lists follow: an empty text gives {"schema": 2,
    // "hash": "h"}, where a trailing comma would make the JSON itself invalid.
    return "{\"schema\": 2, \"hash\": \"h\"" + (lists.empty() ? std::string() : ", " + lists) + "}";
}

// Folds both outcomes of a read into one text, so a table case needs a single expected string and
// an accepted document is simply the case that expects "ok".
std::string surface_text(std::string const& bytes) {
    auto read = read_surface(bytes);
    // get_if yields null when the variant holds the other alternative, so the branch is taken only
    // for a refusal.
    if (auto const* error = std::get_if<SurfaceError>(&read)) {
        return error->text();
    }
    return "ok";
}

// For documents that must be accepted. A refusal is recorded as a failure with its text and an
// empty Surface comes back, so the caller keeps running and has to check sizes before it indexes a
// list.
Surface surface_of(std::string const& bytes) {
    auto read = read_surface(bytes);
    if (auto const* error = std::get_if<SurfaceError>(&read)) {
        // ADD_FAILURE is used because gtest's fatal assertions return without a value and cannot
        // stand in a function that returns a Surface.
        ADD_FAILURE() << error->text();
        return {};
    }
    // Moving the variant into std::get moves the Surface out of it instead of copying all its
    // lists.
    return std::get<Surface>(std::move(read));
}

// The texts pin an order of checks as well as the checks themselves. The schema number comes
// before the rest: schema 3 without a hash is refused for its schema, while schema 2 without a
// hash is refused for the missing field. A value of the wrong type is named before an absent key,
// as the capability without id whose doc is 5 shows, and several absent keys are named one at a
// time in a fixed order, wire before constructible.
TEST(SurfaceReader, RefusalsAndTheirTexts) {
    // Deliberately left without its closing brace: each case appends further keys and closes the
    // object itself. Appending , "kind": "enum"} gives the duplicate key case, because kind is
    // already in this text.
    std::string const type = R"({"id": "type:T", "hash": "a", "kind": "struct", "wire": false, "constructible": true)";
    // Open at the end like the type above, so a case can add scope, engine or cancellable. All the
    // keys a hook must have are present, which leaves the appended key as the sole reason for a
    // refusal.
    std::string const hook =
        R"({"id": "hook:h", "hash": "a", "version": 1, "side": "client", "contract": "listen", "arguments": [])";
    // The name is used only for the trace, so that a failure inside the loop tells which document
    // it was.
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;  // the whole text, or its start when it ends in "…"
    };
    // Pairs of near-equal cases mark the borders. A null is refused for paths, generics, named and
    // answered_by_mod but accepted for cancellable and output. Version 4294967296 is accepted on a
    // hook and refused on a behaviour. An id may appear once in the whole surface, across lists
    // and nested items; in the walk order case traits are visited before functions although
    // functions stand first in the text, so trait:A is reported and not fn:f. A side may be a text
    // or a map with one key holding null, but not an empty map or one with two keys.
    std::vector<Case> cases{
        {"schema 3 without hash", R"({"schema": 3})", "surface schema 3, this tool reads 2"},
        {"schema 2 without hash", R"({"schema": 2})", "surface.json is not a valid surface: missing field `hash`…"},
        {"negative schema", R"({"schema": -1, "hash": "h"})", "surface.json is not a valid surface: …"},
        {"schema 2^32", R"({"schema": 4294967296, "hash": "h"})", "surface.json is not a valid surface: …"},
        {"not JSON", "{", "surface.json is not a valid surface: …"},
        {"a text at the top", "\"x\"", "surface.json is not a valid surface: invalid type: string \"x\", expected struct Header…"},
        {"a function and a handle",
         surface_with(R"("handles": [{"id": "fn:f", "hash": "a", "signature": "s", "wasm": false}], )"
                      R"("functions": [{"id": "fn:f", "hash": "b", "signature": "s", "wasm": false}])"),
         "surface.json lists fn:f twice"},
        {"empty", R"({"schema": 2, "hash": "h", "future": 1})", "ok"},
        {"type and a field of another type",
         surface_with(R"("types": [)" + type + R"(, "fields": [{"id": "type:U.x", "hash": "b", "type": "u8"}]}, )" +
                      R"({"id": "type:U.x", "hash": "c", "kind": "struct", "wire": false, "constructible": true}])"),
         "surface.json lists type:U.x twice"},
        {"first repeat in walk order",
         surface_with(R"("functions": [{"id": "fn:f", "hash": "a", "signature": "s", "wasm": false}, )"
                      R"({"id": "fn:f", "hash": "b", "signature": "s", "wasm": false}], )"
                      R"("traits": [{"id": "trait:A", "hash": "a", "role": "none", "side": "both", )"
                      R"("methods": [{"id": "trait:A", "hash": "m", "signature": "s", "required": true, "wasm": true}]}])"),
         "surface.json lists trait:A twice"},
        {"type without constructible",
         surface_with(R"("types": [{"id": "type:T", "hash": "a", "kind": "struct", "wire": false}])"),
         "surface.json is not a valid surface: missing field `constructible`…"},
        {"type without wire and constructible",
         surface_with(R"("types": [{"id": "type:T", "hash": "a", "kind": "struct"}])"),
         "surface.json is not a valid surface: missing field `wire`…"},
        {"type without id or kind", surface_with(R"("types": [{"hash": "a"}])"),
         "surface.json is not a valid surface: missing field `id`…"},
        {"capability without id, doc a number",
         surface_with(R"("capabilities": [{"doc": 5, "hash": "a", "kind": "block"}])"),
         "surface.json is not a valid surface: invalid type: integer `5`, expected a string…"},
        {"type without id, fields a number", surface_with(R"("types": [{"fields": 5, "hash": "a", "kind": "struct"}])"),
         "surface.json is not a valid surface: invalid type: integer `5`, expected a sequence…"},
        {"type without kind, wire a text", surface_with(R"("types": [{"id": "type:T", "hash": "a", "wire": "no"}])"),
         "surface.json is not a valid surface: invalid type: string \"no\", expected a boolean…"},
        {"wrong values named in the object's order",
         surface_with(R"("types": [{"id": "type:T", "hash": "a", "refs": 1, "kind": "Struct", "wire": false, )"
                      R"("constructible": true}])"),
         "surface.json is not a valid surface: invalid type: integer `1`, expected a sequence…"},
        {"kind twice", surface_with(R"("types": [)" + type + R"(, "kind": "enum"}])"),
         "surface.json is not a valid surface: duplicate field `kind`…"},
        {"paths twice", surface_with(R"("types": [)" + type + R"(, "paths": [], "paths": []}])"),
         "surface.json is not a valid surface: duplicate field `paths`…"},
        {"capital kind", surface_with(R"("types": [{"id": "type:T", "hash": "a", "kind": "Struct", "wire": false, )"
                                      R"("constructible": true}])"),
         "surface.json is not a valid surface: unknown variant `Struct`…"},
        {"null paths", surface_with(R"("types": [)" + type + R"(, "paths": null}])"),
         "surface.json is not a valid surface: invalid type: null, expected a sequence…"},
        {"wire as text", surface_with(R"("types": [{"id": "type:T", "hash": "a", "kind": "struct", "wire": "no", )"
                                      R"("constructible": true}])"),
         "surface.json is not a valid surface: …"},
        {"field without type", surface_with(R"("types": [)" + type + R"(, "fields": [{"id": "type:T.a", "hash": "b"}]}])"),
         "surface.json is not a valid surface: missing field `type`…"},
        {"one-element argument",
         surface_with(R"("types": [)" + type + R"(, "variants": [{"id": "type:T.A", "hash": "b", "fields": [["x"]]}]}])"),
         "surface.json is not a valid surface: invalid length 1, expected struct Argument with 2 elements"},
        {"three-element argument",
         surface_with(R"("types": [)" + type + R"(, "variants": [{"id": "type:T.A", "hash": "b", "fields": [["x", "u8", "y"]]}]}])"),
         "surface.json is not a valid surface: invalid length 3…"},
        {"one-element scope", surface_with(R"("hooks": [)" + hook + R"(, "scope": ["block"]}])"),
         "surface.json is not a valid surface: invalid length 1, expected struct Scope with 2 elements"},
        {"empty required",
         surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", "side": "both", "required": [[]]}])"),
         "surface.json is not a valid surface: invalid length 0, expected struct Required with 2 elements"},
        {"null named", surface_with(R"("types": [)" + type + R"(, "variants": [{"id": "type:T.A", "hash": "b", "named": null}]}])"),
         "surface.json is not a valid surface: invalid type: null, expected a boolean…"},
        {"null generics", surface_with(R"("types": [)" + type + R"(, "generics": null}])"),
         "surface.json is not a valid surface: invalid type: null, expected a string…"},
        {"null answered_by_mod", surface_with(R"("hooks": [)" + hook + R"(, "answered_by_mod": null}])"),
         "surface.json is not a valid surface: invalid type: null…"},
        {"side as a number", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", "side": 2}])"),
         "surface.json is not a valid surface: invalid type: integer `2`, expected string or map"},
        {"side as an empty map", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", "side": {}}])"),
         "surface.json is not a valid surface: invalid value: map, expected map with a single key"},
        {"side as a map of two", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", )"
                                              R"("side": {"server": null, "client": null}}])"),
         "surface.json is not a valid surface: invalid value: map, expected map with a single key"},
        {"side holding data", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", )"
                                           R"("side": {"server": 1}}])"),
         "surface.json is not a valid surface: invalid type: …"},
        {"capital side in a map", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", )"
                                               R"("side": {"Server": null}}])"),
         "surface.json is not a valid surface: unknown variant `Server`…"},
        {"side as a map", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", )"
                                       R"("side": {"server": null}}, {"id": "trait:B", "hash": "a", "role": )"
                                       R"({"none": {}}, "side": "both"}])"),
         "ok"},
        {"hook version 1.0", surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": 1.0, "side": "client", )"
                                          R"("contract": "listen", "arguments": []}])"),
         "surface.json is not a valid surface: invalid type: …"},
        {"hook version 2^32", surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": 4294967296, )"
                                           R"("side": "client", "contract": "listen", "arguments": []}])"),
         "ok"},
        {"null cancellable", surface_with(R"("hooks": [)" + hook + R"(, "cancellable": null, "output": null}])"), "ok"},
        {"wire as 1", surface_with(R"("types": [{"id": "type:T", "hash": "a", "kind": "struct", "wire": 1, )"
                                   R"("constructible": true}])"),
         "surface.json is not a valid surface: invalid type: …"},
        {"capability without kind", surface_with(R"("capabilities": [{"id": "capability:c", "hash": "a"}])"),
         "surface.json is not a valid surface: missing field `kind`…"},
        {"capital capability kind",
         surface_with(R"("capabilities": [{"id": "capability:c", "hash": "a", "kind": "Block"}])"),
         "surface.json is not a valid surface: unknown variant `Block`…"},
        {"behaviour version 2^32",
         surface_with(R"("behaviours": [{"id": "behaviour:b", "hash": "a", "version": 4294967296}])"),
         "surface.json is not a valid surface: …"},
        {"behaviour version 1.5", surface_with(R"("behaviours": [{"id": "behaviour:b", "hash": "a", "version": 1.5}])"),
         "surface.json is not a valid surface: …"},
        {"hook without arguments", surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": 1, )"
                                                R"("side": "client", "contract": "listen"}])"),
         "surface.json is not a valid surface: missing field `arguments`…"},
        {"hook without side and arguments",
         surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": 1, "contract": "listen"}])"),
         "surface.json is not a valid surface: missing field `side`…"},
        {"empty engine", surface_with(R"("hooks": [)" + hook + R"(, "engine": {}}])"),
         "surface.json is not a valid surface: missing field `target`…"},
        {"version -1", surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": -1, "side": "client", )"
                                    R"("contract": "listen", "arguments": []}])"),
         "surface.json is not a valid surface: …"},
        {"scope without key", surface_with(R"("hooks": [)" + hook + R"(, "scope": {"kind": "block"}}])"),
         "surface.json is not a valid surface: missing field `key`…"},
        {"contract modify", surface_with(R"("hooks": [{"id": "hook:h", "hash": "a", "version": 1, "side": "client", )"
                                         R"("contract": "modify", "arguments": []}])"),
         "surface.json is not a valid surface: unknown variant `modify`…"},
        {"trait without side", surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call"}])"),
         "surface.json is not a valid surface: missing field `side`…"},
        {"associated fn",
         surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", "side": "both", "associated": )"
                      R"([{"id": "assoc:A::X", "hash": "b", "kind": "fn", "signature": "s", "required": true}]}])"),
         "surface.json is not a valid surface: unknown variant `fn`, expected one of `type`, `const`…"},
        {"method without required",
         surface_with(R"("traits": [{"id": "trait:A", "hash": "a", "role": "call", "side": "both", "methods": )"
                      R"([{"id": "method:A::m", "hash": "b", "signature": "s", "wasm": true}]}])"),
         "surface.json is not a valid surface: missing field `required`…"},
    };
    for (auto const& c : cases) {
        // The trace lives until the end of this turn of the loop, so it is attached to the
        // failures of this case and no other.
        SCOPED_TRACE(c.name);
        auto text = surface_text(c.bytes);
        // The mark splits the table in two: with it only the start is compared, which leaves the
        // tail of a parser message, such as a position, free to vary. Without it the whole text
        // must match, and "ok" goes that way too.
        if (c.expected.ends_with("…")) {
            // The mark is one character but several bytes, three in UTF-8, so its length is taken
            // from the literal. Cutting a single byte would leave part of the character in the
            // prefix and no text would start with it.
            auto start = c.expected.substr(0, c.expected.size() - std::string_view("…").size());
            // EXPECT_TRUE alone would print just false, so the actual text is streamed into the
            // failure message.
            EXPECT_TRUE(text.starts_with(start)) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
}

// One document covers three things: keys left out, keys given as null where that is allowed, and
// unknown keys ("odd", "unknown") that must be passed over and not refused.
TEST(SurfaceReader, AbsentKeysTakeTheirDefaults) {
    // The two fields of variant type:T.A are written once as an object and once as a two-element
    // list, since both forms have to give the same kind of Argument. Variant type:T.B has neither
    // fields nor named, to show their defaults.
    auto surface = surface_of(surface_with(
        R"("capabilities": [{"id": "capability:c", "hash": "a", "kind": "block", "constant": null, "odd": [1]}], )"
        R"("behaviours": [{"id": "behaviour:b", "hash": "a", "version": 4294967295}], )"
        R"("macros": [{"id": "macro:m", "hash": "a", "kind": "derive", "unknown": {"x": 1}}], )"
        R"("types": [{"id": "type:T", "hash": "a", "kind": "struct", "wire": false, "constructible": true, "shape": null, )"
        R"("variants": [{"id": "type:T.A", "hash": "v", "fields": [{"name": "x", "type": "u8"}, ["y", "u16"]]}, )"
        R"({"id": "type:T.B", "hash": "w"}]}], )"
        R"("hooks": [{"id": "hook:h", "hash": "a", "version": 1, "side": "client", "contract": "listen", )"
        R"("arguments": [], "cancellable": null, "scope": ["block", "stone"]}], )"
        R"("traits": [{"id": "trait:A", "hash": "a", "role": "none", "side": "both", )"
        R"("methods": [{"id": "method:A::m", "hash": "m", "signature": "s", "required": false, "wasm": true, )"
        R"("wasm_reason": null}]}], )"
        R"("functions": [{"id": "fn:f", "hash": "a", "signature": "fn f", "wasm": false}])"));
    // Has to be fatal: after a refused read surface_of returns an empty Surface, and the [0] on
    // the next line would then read past the end of the list.
    ASSERT_EQ(surface.capabilities.size(), 1u);
    auto const& capability = surface.capabilities[0];
    EXPECT_EQ(capability.doc, "");
    EXPECT_EQ(capability.contract.kind, CapabilityKind::Block);
    // The constant is written as null and the other two are absent, so this also shows that both
    // spellings end up as no value.
    EXPECT_FALSE(capability.contract.constant || capability.contract.handler || capability.contract.context);
    EXPECT_TRUE(capability.contract.refs.empty());
    // 4294967295 is 2^32 - 1, the largest version a behaviour may have; the refusal cases above
    // hold the next number, 4294967296. The at() throws on an empty list, which gtest reports as a
    // failure of this test.
    EXPECT_EQ(surface.behaviours.at(0).contract.version, 4294967295u);
    EXPECT_EQ(surface.macros.at(0).contract.kind, MacroKind::Derive);

    auto const& type = surface.types.at(0);
    EXPECT_EQ(type.contract.generics, "");
    // Only shape is written in the document, as null; the other three are absent and must look the
    // same to a caller.
    EXPECT_FALSE(type.shape || type.fields_hash || type.contract.wire_form || type.contract.target);
    EXPECT_FALSE(type.contract.non_exhaustive);
    EXPECT_TRUE(type.paths.empty() && type.impls.empty() && type.fields.empty() && type.contract.members.empty());
    // Fatal for the same reason as the check on capabilities: both variants are indexed below
    // without a bounds check.
    ASSERT_EQ(type.variants.size(), 2u);
    // Compares names, types and order at once, so swapping the two elements of the list form would
    // show here as {"u16", "y"}.
    EXPECT_EQ(type.variants[0].contract.fields, (std::vector<Argument>{{"x", "u8"}, {"y", "u16"}}));
    EXPECT_TRUE(type.variants[1].contract.fields.empty());
    // An absent named is accepted and reads as false, whereas an explicit null for it is among the
    // refusals above.
    EXPECT_FALSE(type.variants[1].contract.named);

    auto const& hook = surface.hooks.at(0);
    // A hook with no engine key gets an engine with an empty target. That differs from writing
    // "engine": {}, which is refused for the missing target.
    EXPECT_EQ(hook.engine.target, "");
    EXPECT_TRUE(hook.counterparts.neoforge.empty() && hook.counterparts.fabric.empty() &&
                hook.counterparts.paper.empty());
    EXPECT_FALSE(hook.contract.cancellable || hook.contract.context || hook.contract.host || hook.contract.owner ||
                 hook.contract.output);
    // Kept apart from the group above because this key does not take null: leaving it out is the
    // only way to get the default.
    EXPECT_FALSE(hook.contract.answered_by_mod);
    // Must be fatal, as the next line reads through the optional. The scope is written as
    // ["block", "stone"], so the second element has to land in key.
    ASSERT_TRUE(hook.contract.scope);
    EXPECT_EQ(hook.contract.scope->key, "stone");

    // The text "none" is a role of its own and not an absent value, since role is read here from a
    // key that is present.
    EXPECT_EQ(surface.traits.at(0).contract.role, TraitRole::None);
    EXPECT_FALSE(surface.traits.at(0).methods.at(0).wasm_reason);
    EXPECT_EQ(surface.functions.at(0).contract.impl_generics, "");
}

// Renders a read as one line. For a table it lists the ids in the order the reader left them, so
// the expected text checks the sorting too; for a refusal it gives the kind and the one value that
// belongs to that kind.
std::string uses_outcome(std::string const& bytes) {
    auto read = read_uses_table(bytes);
    if (auto const* table = std::get_if<UsesTable>(&read)) {
        std::string ids;
        for (auto const& entry : table->entries) {
            // The comma goes before each id but the first, so two entries give "fn:a,fn:b" and an
            // empty table gives just "ok " with its trailing space.
            ids += (ids.empty() ? "" : ",") + entry.id;
        }
        return "ok " + ids;
    }
    auto const& error = std::get<UsesTableError>(read);
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a new kind is added.
    switch (error.kind) {
        case UsesTableError::Kind::TooLarge:
            return "too large " + std::to_string(error.bytes);
        case UsesTableError::Kind::Schema:
            return "schema " + std::to_string(error.schema);
        case UsesTableError::Kind::Duplicate:
            return "duplicate " + error.message;
        case UsesTableError::Kind::NotValid:
            return "not valid: " + error.message;
    }
    // Reached only if the kind holds none of the values above; the empty text then matches no
    // expected outcome in the table.
    return "";
}

// A table of exactly `size` bytes: the document padded with spaces.
std::string padded(std::string text, std::size_t size) {
    // JSON allows blanks after the document, so the padding changes the size and not the meaning.
    // A size smaller than the text would cut it off, so callers pass one that is larger.
    text.resize(size, ' ');
    return text;
}

// Unlike the surface reader, this one refuses unknown keys, both at the top and inside an entry.
TEST(UsesTableReader, CapsSchemaKeysAndOrder) {
    // This id is placed first in the table below although it sorts last, so an unsorted result
    // would be visible.
    std::string const entry = R"({"id": "fn:b", "hash": "h"})";
    // The ids arrive as fn:b, fn:a, fn:ab and must come back as fn:a, fn:ab, fn:b: a prefix sorts
    // before the longer id.
    std::string const table = R"({"schema": 1, "made_for": "abc", "entries": [)" + entry +
                              R"(, {"id": "fn:a", "hash": "h", "built": null}, {"id": "fn:ab", "hash": "h"}]})";
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // The cap is 4 * 1024 * 1024 = 4194304 bytes and is inclusive; one byte more is refused and
    // the error carries the size. The schema is judged before the shape of the rest, so a table of
    // schema 2 whose entries is a number is reported as schema 2 and not as invalid. Two entries
    // with the same id are refused even when they are equal in every key.
    std::vector<Case> cases{
        {"exactly 4 MiB", padded(table, 4194304), "ok fn:a,fn:ab,fn:b"},
        {"one byte more", padded(table, 4194305), "too large 4194305"},
        {"schema 2 of anything", R"({"schema": 2, "entries": 5})", "schema 2"},
        {"syntax", "{\"schema\": 1,", "not valid: …"},
        {"unknown entry key", R"({"schema": 1, "made_for": "a", "entries": [{"id": "x", "hash": "h", "odd": 1}]})",
         "not valid: unknown field `odd`, expected one of `id`, `hash`, `impls`, `built`, `fields_hash`, `fields`, "
         "`built_at`, `paths`, `reached_from`, `version`…"},
        {"unknown top key", R"({"schema": 1, "made_for": "a", "entries": [], "odd": 1})", "not valid: unknown field `odd`…"},
        {"no entries", R"({"schema": 1, "made_for": "a"})", "not valid: missing field `entries`…"},
        {"twice", R"({"schema": 1, "made_for": "a", "entries": [)" + entry + ", " + entry + "]}", "duplicate fn:b"},
        {"version -1", R"({"schema": 1, "made_for": "a", "entries": [{"id": "x", "hash": "h", "version": -1}]})",
         "not valid: …"},
        {"empty list", R"({"schema": 1, "made_for": "a", "entries": []})", "ok "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = uses_outcome(c.bytes);
        // Same convention as in the surface cases: the mark at the end asks for a comparison of
        // the start only.
        if (c.expected.ends_with("…")) {
            auto start = c.expected.substr(0, c.expected.size() - std::string_view("…").size());
            EXPECT_TRUE(outcome.starts_with(start)) << outcome;
        } else {
            EXPECT_EQ(outcome, c.expected);
        }
    }
    // Done outside the table because uses_outcome shows only ids. The text "none" and the value
    // null look alike but must stay distinct after reading.
    auto read = read_uses_table(R"({"schema": 1, "made_for": "a", "entries": [{"id": "x", "hash": "h", "built": "none"},)"
                                R"({"id": "y", "hash": "h", "built": null}]})");
    // The reference points into read, which is a named local and so outlives the checks. If the
    // table were refused, std::get would throw and fail the test.
    auto const& entries = std::get<UsesTable>(read).entries;
    EXPECT_EQ(entries[0].built, BuiltForm::None);
    EXPECT_EQ(entries[1].built, std::nullopt);
}

// Each id goes through three functions that do not depend on one another's success: an id that
// does not parse has no owner but still yields a name.
TEST(ContractIds, KindsOwnersAndNames) {
    using K = ContractIdKind;
    struct Case {
        std::string id;
        // Empty for a text whose prefix is not a known kind. Prefixes are matched exactly, so both
        // Hook:tick and hooks:tick fail.
        std::optional<ContractId> parsed;
        std::optional<std::string> owner;
        std::string name;
    };
    // After a type's dot the first character decides: an upper case letter, also outside ASCII as
    // in Échec, makes a Variant and its path is joined with ::, so Mode.Fast becomes Mode::Fast.
    // Lower case, a digit, the title case ǅ or nothing at all makes a Field and keeps the dot. A
    // hook is split at its first dot, so tick.world.a is owned by hook:tick and named world.a.
    // Parts and capabilities keep their whole path as name, where a function keeps only the last
    // segment.
    std::vector<Case> cases{
        {"hook:tick", ContractId{K::Hook, "tick"}, std::nullopt, "tick"},
        {"hook:tick.world.a", ContractId{K::Argument, "tick.world.a"}, "hook:tick", "world.a"},
        {"hook:", ContractId{K::Hook, ""}, std::nullopt, ""},
        {"type:mod_api::Block", ContractId{K::Type, "mod_api::Block"}, std::nullopt, "Block"},
        {"type:Mode.Fast", ContractId{K::Variant, "Mode::Fast"}, "type:Mode", "Fast"},
        {"type:Mode.Échec", ContractId{K::Variant, "Mode::Échec"}, "type:Mode", "Échec"},
        {"type:Pos.x", ContractId{K::Field, "Pos.x"}, "type:Pos", "x"},
        {"type:T.ǅx", ContractId{K::Field, "T.ǅx"}, "type:T", "ǅx"},
        {"type:Pos.0", ContractId{K::Field, "Pos.0"}, "type:Pos", "0"},
        {"type:Pos.", ContractId{K::Field, "Pos."}, "type:Pos", ""},
        {"trait:mod_api::Part", ContractId{K::Trait, "mod_api::Part"}, std::nullopt, "Part"},
        {"method:mod_api::Part::tick", ContractId{K::Method, "mod_api::Part::tick"}, "trait:mod_api::Part", "tick"},
        {"method:tick", ContractId{K::Method, "tick"}, std::nullopt, "tick"},
        {"assoc:a::Part::Out", ContractId{K::AssociatedItem, "a::Part::Out"}, "trait:a::Part", "Out"},
        {"handle:a::World::get", ContractId{K::Method, "a::World::get"}, "type:a::World", "get"},
        {"handle:a::Reader::get", ContractId{K::Method, "a::Reader::get"}, "trait:a::Reader", "get"},
        {"fn:a::spawn", ContractId{K::Function, "a::spawn"}, std::nullopt, "spawn"},
        {"macro:a::block", ContractId{K::Macro, "a::block"}, std::nullopt, "block"},
        {"part:a::Wheel", ContractId{K::PartKind, "a::Wheel"}, std::nullopt, "a::Wheel"},
        {"capability:blocks::place", ContractId{K::Capability, "blocks::place"}, std::nullopt, "blocks::place"},
        {"behaviour:a::fall", std::nullopt, std::nullopt, "a::fall"},
        {"Hook:tick", std::nullopt, std::nullopt, "tick"},
        {"hooks:tick", std::nullopt, std::nullopt, "tick"},
        {"plain", std::nullopt, std::nullopt, "plain"},
    };
    // A handle's id does not say whether its owner is a type or a trait, so the lookup decides.
    // Only type:a::World is known here: World::get goes to the type and Reader::get falls back to
    // the trait.
    auto known = [](std::string_view id) { return id == "type:a::World"; };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parse_contract_id(c.id), c.parsed);
        // The other owners in the table are found although known answers false for them, which
        // shows that the lookup matters for handles alone in these cases.
        EXPECT_EQ(contract_owner_id(c.id, known), c.owner);
        EXPECT_EQ(contract_item_name(c.id), c.name);
    }
}

}  // namespace
}  // namespace varneth::native_mods::surface
