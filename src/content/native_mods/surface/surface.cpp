/*
 * Reads a surface and a uses table from JSON text into records, and takes contract ids apart into
 * kind, owner and name. Both readers parse the text, check the schema number by a small read of
 * its own, read the body through one function per kind of record, and then look for repeated ids.
 * The first failure travels up through TRY, so a caller gets a complete result or an error.
 * Surface items are opened twice over the same object, once for their own keys and once for their
 * contract.
 */
#include "content/native_mods/surface/surface.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/result.hpp"
#include "base/unicode.hpp"

namespace varneth::native_mods::surface {

namespace {

using Json = nlohmann::ordered_json;
using base::RecordReader;

// Repeated keys are refused in every record. Unknown keys are skipped unless `strict` is set, and
// the surface's items depend on that: each is opened twice with different field lists, so either
// opening meets the other's keys as unknown. Setting `strict` there would refuse every complete
// item.
Result<RecordReader> open_record(Json const& value, std::initializer_list<std::string_view> fields,
                                 std::string_view description, bool positional = false, bool strict = false) {
    return RecordReader::open(value, fields,
                              {.positional = positional ? base::Positional::Allowed : base::Positional::Refused,
                               .duplicates = base::DuplicateKeys::Refuse,
                               .description = description,
                               .unknown_keys = strict ? base::UnknownKeys::Refuse : base::UnknownKeys::Skip});
}

// An absent key gives an empty list, so a caller that needs the key has to check for it
// separately. A null is refused, since it is not an array. Elements keep their order, and the
// first one that can't be read fails the whole list.
template <class T, class ReadOne>
Result<std::vector<T>> list_at(RecordReader const& record, std::string_view name, ReadOne const& read_one) {
    std::vector<T> list;
    auto const* value = record.raw(name);
    if (!value) {
        return list;
    }
    if (!value->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*value));
    }
    for (auto const& element : *value) {
        list.push_back(TRY(read_one(element)));
    }
    return list;
}

// A key whose absence means a default (false, an empty text): `null` is no absence
// here, it is refused as the wrong type like any other value that is not a T.
template <class T>
Result<T> defaulted(RecordReader const& record, std::string_view name, T fallback) {
    auto const* value = record.raw(name);
    if (!value) {
        return fallback;
    }
    auto read = base::read_value<T>(*value);
    if (!read) {
        // `read_value` sees only the value, so what the record's `where` says about it is added to
        // the message here.
        return fail(read.error() + record.where(*value));
    }
    return std::move(*read);
}

Result<Strings> strings_at(RecordReader const& record, std::string_view name) {
    return list_at<std::string>(record, name, [](Json const& value) { return base::read_value<std::string>(value); });
}

// An enumeration word: its name as a string, or a map whose single key is the name
// holding null or an empty map (the form a variant without data takes written out).
template <class Enum, std::size_t N>
Result<Enum> word_of(Json const& value, std::array<std::string_view, N> const& words) {
    // "block", {"block":null} and {"block":{}} all read as the same word. {"block":1} is refused
    // for what it holds, and {} or a map with two keys for its size.
    if (value.is_object()) {
        if (value.size() != 1) {
            return fail("invalid value: map, expected map with a single key");
        }
        auto const& inner = value.begin().value();
        if (!inner.is_null() && !(inner.is_object() && inner.empty())) {
            return fail("invalid type: {}, expected unit", base::kind_of(inner));
        }
        // The key is wrapped as a Json string so that both forms go through the same lookup and
        // fail with the same message for an unknown word.
        return static_cast<Enum>(TRY(base::read_variant_name(Json(value.begin().key()), words)));
    }
    if (!value.is_string()) {
        return fail("invalid type: {}, expected string or map", base::kind_of(value));
    }
    return static_cast<Enum>(TRY(base::read_variant_name(value, words)));
}

// Used for keys whose value is a word. `read_in_order` runs a key's read only when the object
// holds that key, so from there the missing case is reported by its own list of required names.
template <class Enum, std::size_t N>
Result<Enum> required_word(RecordReader const& record, std::string_view name,
                           std::array<std::string_view, N> const& words) {
    auto const* value = record.raw(name);
    if (!value) {
        return fail(record.missing(name));
    }
    return word_of<Enum>(*value, words);
}

// The lookup's result is cast straight to the enumeration, so the words of each of these arrays
// must stand in the order of the enumerators' values. A word put in the middle of one side only
// would shift the meaning of those after it.
constexpr std::array<std::string_view, 4> k_capability_kinds{"manifest", "block", "item", "entity"};
constexpr std::array<std::string_view, 4> k_macro_kinds{"attribute", "derive", "function", "declarative"};
constexpr std::array<std::string_view, 6> k_type_kinds{"struct", "tuple_struct", "unit_struct",
                                                       "enum",   "union",        "alias"};
constexpr std::array<std::string_view, 3> k_sides{"server", "client", "both"};
constexpr std::array<std::string_view, 4> k_hook_styles{"listen", "cancel", "collect", "replace"};
constexpr std::array<std::string_view, 3> k_trait_roles{"implement", "call", "none"};
constexpr std::array<std::string_view, 2> k_associated_kinds{"type", "const"};
constexpr std::array<std::string_view, 3> k_built_forms{"none", "base", "full"};

// How one key's value is read into its record.
struct KeyRead {
    std::string_view key;
    // The functions capture the item being filled and its RecordReader by reference, so a list of
    // them must not outlive the function that builds it.
    std::function<Result<void>()> read;
};

// Joins a read to the place it fills. On failure the place keeps its earlier value and the message
// goes on unchanged. The two types may differ as long as one can be assigned to the other.
template <class T, class U>
Result<void> store(T& place, Result<U> read) {
    if (!read) {
        return fail(read.error());
    }
    place = std::move(*read);
    return {};
}

// Reads the keys the object holds in the order it gives them, so the first wrong value
// met is the one named; only then is the first absent key of `required` named, in the
// order listed. Keys without a reader are passed over.
Result<void> read_in_order(Json const& value, RecordReader const& record, std::vector<KeyRead> const& reads,
                           std::initializer_list<std::string_view> required) {
    // The ordered JSON type keeps the keys as the text gives them; the library's plain type would
    // sort them and change which error comes first. For a Method's contract,
    // {"wasm":1,"signature":2} is refused for `wasm`, and {"wasm":1} also for `wasm`, not for the
    // absent `signature`.
    for (auto const& item : value.items()) {
        auto read = std::ranges::find(reads, std::string_view(item.key()), &KeyRead::key);
        if (read != reads.end()) {
            TRY(read->read());
        }
    }
    for (auto name : required) {
        // Only absence counts here. A required key holding null has already gone through its own
        // read above.
        if (!record.raw(name)) {
            return fail(record.missing(name));
        }
    }
    return {};
}

// The shared keys and the record's own keys, read in the object's order; `id` then
// `hash` named when absent.
Result<void> read_own_keys(Json const& value, RecordReader const& own, ItemKeys& keys, std::vector<KeyRead> reads) {
    // The shared reads are added behind the caller's, which has no effect on errors: the object's
    // order decides which read runs first. When `doc` gives no value, an empty text is stored.
    reads.push_back({"id", [&] { return store(keys.id, own.required<std::string>("id")); }});
    reads.push_back({"hash", [&] { return store(keys.hash, own.required<std::string>("hash")); }});
    reads.push_back({"doc", [&]() -> Result<void> {
                         keys.doc = TRY(own.optional<std::string>("doc")).value_or("");
                         return {};
                     }});
    return read_in_order(value, own, reads, {"id", "hash"});
}

// A two-field record, as an object or as an array of exactly its two fields: a
// shorter array is refused for its length rather than read with a field missing.
Result<RecordReader> open_pair(Json const& value, std::initializer_list<std::string_view> fields,
                               std::string_view description) {
    // An Argument written as ["count"] fails with "invalid length 1, expected struct Argument with
    // 2 elements".
    if (value.is_array() && value.size() < fields.size()) {
        return fail("invalid length {}, expected {} with {} elements", value.size(), description, fields.size());
    }
    return open_record(value, fields, description, true);
}

// {"name":"n","type":"u32"} and ["n","u32"] give the same Argument, since the order of the field
// list fixes the positions. Braces are evaluated from left to right, so a bad name is reported
// before a bad type.
Result<Argument> read_argument(Json const& value) {
    auto record = TRY(open_pair(value, {"name", "type"}, "struct Argument"));
    return Argument{TRY(record.required<std::string>("name")), TRY(record.required<std::string>("type"))};
}

Result<std::vector<Argument>> arguments_at(RecordReader const& record, std::string_view name) {
    return list_at<Argument>(record, name, read_argument);
}

// Shows the pattern of the item readers: shared keys first, then the contract. An absent `hash` is
// therefore reported before a wrong `type`, even when `type` comes first in the text.
Result<Field> read_field(Json const& value) {
    Field field;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Field"));
    TRY(read_own_keys(value, own, field, {}));
    // The same object is opened again with the contract's keys only, which keeps what belongs to
    // the contract apart from the item's other data.
    auto contract = TRY(open_record(value, {"type", "refs"}, "struct Field"));
    auto& c = field.contract;
    TRY(read_in_order(value, contract,
                      {{"type", [&] { return store(c.type, contract.required<std::string>("type")); }},
                       {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
                      {"type"}));
    return field;
}

// No contract key is required here. A variant with just `id` and `hash` gets no fields and no
// refs, and `named` is false.
Result<Variant> read_variant(Json const& value) {
    Variant variant;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Variant"));
    TRY(read_own_keys(value, own, variant, {}));
    auto contract = TRY(open_record(value, {"fields", "named", "refs"}, "struct Variant"));
    auto& c = variant.contract;
    TRY(read_in_order(value, contract,
                      {{"fields", [&] { return store(c.fields, arguments_at(contract, "fields")); }},
                       {"named", [&] { return store(c.named, defaulted(contract, "named", false)); }},
                       {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
                      {}));
    return variant;
}

// The nested `fields` and `variants` are complete items with ids of their own and are read in the
// first pass. A fault inside one of them is therefore reported before anything about the type's
// contract. `members` in the contract is a plain list of texts, read separately from them.
Result<Type> read_type(Json const& value) {
    Type type;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "shape", "paths", "impls", "fields_hash", "fields", "variants"},
                               "struct Type"));
    TRY(read_own_keys(value, own, type,
                      {{"shape", [&] { return store(type.shape, own.optional<std::string>("shape")); }},
                       {"paths", [&] { return store(type.paths, strings_at(own, "paths")); }},
                       {"impls", [&] { return store(type.impls, strings_at(own, "impls")); }},
                       {"fields_hash", [&] { return store(type.fields_hash, own.optional<std::string>("fields_hash")); }},
                       {"fields", [&] { return store(type.fields, list_at<Field>(own, "fields", read_field)); }},
                       {"variants", [&] { return store(type.variants, list_at<Variant>(own, "variants", read_variant)); }}}));
    auto contract = TRY(open_record(value,
                                    {"kind", "generics", "wire", "wire_form", "constructible", "non_exhaustive", "target",
                                     "members", "refs"},
                                    "struct Type"));
    auto& c = type.contract;
    // `wire` and `constructible` have no default: a type that gives only its `kind` is refused,
    // naming `wire`. By contrast, an absent `non_exhaustive` is false and an absent `generics` is
    // an empty text.
    TRY(read_in_order(
        value, contract,
        {{"kind", [&] { return store(c.kind, required_word<TypeKind>(contract, "kind", k_type_kinds)); }},
         {"generics", [&] { return store(c.generics, defaulted(contract, "generics", std::string())); }},
         {"wire", [&] { return store(c.wire, contract.required<bool>("wire")); }},
         {"wire_form", [&] { return store(c.wire_form, contract.optional<std::string>("wire_form")); }},
         {"constructible", [&] { return store(c.constructible, contract.required<bool>("constructible")); }},
         {"non_exhaustive", [&] { return store(c.non_exhaustive, defaulted(contract, "non_exhaustive", false)); }},
         {"target", [&] { return store(c.target, contract.optional<std::string>("target")); }},
         {"members", [&] { return store(c.members, strings_at(contract, "members")); }},
         {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
        {"kind", "wire", "constructible"}));
    return type;
}

// Only `kind` is required in the contract. `constant`, `handler` and `context` are accepted for
// each kind of capability; no rule here ties them to it.
Result<Capability> read_capability(Json const& value) {
    Capability capability;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Capability"));
    TRY(read_own_keys(value, own, capability, {}));
    auto contract = TRY(open_record(value, {"kind", "constant", "handler", "context", "refs"}, "struct Capability"));
    auto& c = capability.contract;
    TRY(read_in_order(
        value, contract,
        {{"kind", [&] { return store(c.kind, required_word<CapabilityKind>(contract, "kind", k_capability_kinds)); }},
         {"constant", [&] { return store(c.constant, contract.optional<std::string>("constant")); }},
         {"handler", [&] { return store(c.handler, contract.optional<std::string>("handler")); }},
         {"context", [&] { return store(c.context, contract.optional<std::string>("context")); }},
         {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
        {"kind"}));
    return capability;
}

// `tests` is read with the item's own keys, so the contract consists of the version alone. That
// version is read as 32 bits, while a hook's is read as 64.
Result<Behaviour> read_behaviour(Json const& value) {
    Behaviour behaviour;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "tests"}, "struct Behaviour"));
    TRY(read_own_keys(value, own, behaviour,
                      {{"tests", [&] { return store(behaviour.tests, strings_at(own, "tests")); }}}));
    auto contract = TRY(open_record(value, {"version"}, "struct Behaviour"));
    TRY(read_in_order(value, contract,
                      {{"version",
                        [&] { return store(behaviour.contract.version, contract.required<std::uint32_t>("version")); }}},
                      {"version"}));
    return behaviour;
}

// `paths` stays outside the contract, and `attributes` is inside it. An absent list of either is
// empty.
Result<Macro> read_macro(Json const& value) {
    Macro macro;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "paths"}, "struct Macro"));
    TRY(read_own_keys(value, own, macro, {{"paths", [&] { return store(macro.paths, strings_at(own, "paths")); }}}));
    auto contract = TRY(open_record(value, {"kind", "attributes"}, "struct Macro"));
    auto& c = macro.contract;
    TRY(read_in_order(value, contract,
                      {{"kind", [&] { return store(c.kind, required_word<MacroKind>(contract, "kind", k_macro_kinds)); }},
                       {"attributes", [&] { return store(c.attributes, strings_at(contract, "attributes")); }}},
                      {"kind"}));
    return macro;
}

// The contract is the trait's name alone; the list of hooks is kept beside it.
Result<Part> read_part(Json const& value) {
    Part part;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "hooks"}, "struct Part"));
    TRY(read_own_keys(value, own, part, {{"hooks", [&] { return store(part.hooks, strings_at(own, "hooks")); }}}));
    auto contract = TRY(open_record(value, {"trait"}, "struct Part"));
    TRY(read_in_order(value, contract,
                      {{"trait", [&] { return store(part.contract.trait, contract.required<std::string>("trait")); }}},
                      {"trait"}));
    return part;
}

// Takes the same two forms as an Argument, here with `kind` at the first position and `key` at the
// second. `kind` is a free text, not checked against a list of words.
Result<Scope> read_scope(Json const& value) {
    auto record = TRY(open_pair(value, {"kind", "key"}, "struct Scope"));
    return Scope{TRY(record.required<std::string>("kind")), TRY(record.required<std::string>("key"))};
}

Result<Required> read_required(Json const& value) {
    auto record = TRY(open_pair(value, {"name", "signature"}, "struct Required"));
    return Required{TRY(record.required<std::string>("name")), TRY(record.required<std::string>("signature"))};
}

// Positions are refused here, so the engine has to be an object. Keys other than `target` are
// skipped.
Result<HookEngine> read_engine(Json const& value) {
    auto record = TRY(open_record(value, {"target"}, "struct HookEngine"));
    return HookEngine{TRY(record.required<std::string>("target"))};
}

// Each list may be absent, so {} gives a record with three empty lists. That is still different
// from a hook with no `counterparts` key, for which this function isn't called.
Result<Counterparts> read_counterparts(Json const& value) {
    auto record = TRY(open_record(value, {"neoforge", "fabric", "paper"}, "struct Counterparts"));
    return Counterparts{TRY(strings_at(record, "neoforge")), TRY(strings_at(record, "fabric")),
                        TRY(strings_at(record, "paper"))};
}

// A record that `null` leaves absent.
template <class T>
Result<std::optional<T>> nullable(RecordReader const& record, std::string_view name,
                                  Result<T> (*read)(Json const&)) {
    // Absent and null both mean no record. Any other value must read as a T, and its error is
    // passed on, so a malformed record never counts as an absent one.
    auto const* value = record.raw(name);
    if (!value || value->is_null()) {
        return std::optional<T>();
    }
    return std::optional<T>(TRY(read(*value)));
}

Result<Hook> read_hook(Json const& value) {
    Hook hook;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "engine", "counterparts", "fields"}, "struct Hook"));
    // `engine` and `counterparts` use the result of `raw` without a check because their functions
    // run only for a key the object holds. Called from elsewhere they would need one. A null there
    // goes to the record's reader and is not taken as absence, unlike `scope` and `output` below.
    TRY(read_own_keys(
        value, own, hook,
        {{"engine", [&] { return store(hook.engine, read_engine(*own.raw("engine"))); }},
         {"counterparts", [&] { return store(hook.counterparts, read_counterparts(*own.raw("counterparts"))); }},
         {"fields", [&] { return store(hook.fields, list_at<Field>(own, "fields", read_field)); }}}));
    auto contract = TRY(open_record(value,
                                    {"version", "side", "contract", "scope", "cancellable", "context", "host", "owner",
                                     "answered_by_mod", "arguments", "output", "refs"},
                                    "struct Hook"));
    auto& c = hook.contract;
    // `arguments` is in the required list although its read would take absence as an empty list,
    // so a hook without arguments must say so with []. `cancellable` keeps absence apart from
    // false, while `answered_by_mod` turns absence into false.
    TRY(read_in_order(
        value, contract,
        {{"version", [&] { return store(c.version, contract.required<std::uint64_t>("version")); }},
         {"side", [&] { return store(c.side, required_word<ContractSide>(contract, "side", k_sides)); }},
         {"contract", [&] { return store(c.contract, required_word<HookStyle>(contract, "contract", k_hook_styles)); }},
         {"scope", [&] { return store(c.scope, nullable<Scope>(contract, "scope", read_scope)); }},
         {"cancellable", [&] { return store(c.cancellable, contract.optional<bool>("cancellable")); }},
         {"context", [&] { return store(c.context, contract.optional<std::string>("context")); }},
         {"host", [&] { return store(c.host, contract.optional<std::string>("host")); }},
         {"owner", [&] { return store(c.owner, contract.optional<std::string>("owner")); }},
         {"answered_by_mod", [&] { return store(c.answered_by_mod, defaulted(contract, "answered_by_mod", false)); }},
         {"arguments", [&] { return store(c.arguments, arguments_at(contract, "arguments")); }},
         {"output", [&] { return store(c.output, nullable<Argument>(contract, "output", read_argument)); }},
         {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
        {"version", "side", "contract", "arguments"}));
    return hook;
}

// `required` is a true or false value of the record, and it must itself be given along with `kind`
// and `signature`.
Result<Associated> read_associated(Json const& value) {
    Associated associated;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Associated"));
    TRY(read_own_keys(value, own, associated, {}));
    auto contract = TRY(open_record(value, {"kind", "signature", "required", "refs"}, "struct Associated"));
    auto& c = associated.contract;
    TRY(read_in_order(
        value, contract,
        {{"kind", [&] { return store(c.kind, required_word<AssociatedKind>(contract, "kind", k_associated_kinds)); }},
         {"signature", [&] { return store(c.signature, contract.required<std::string>("signature")); }},
         {"required", [&] { return store(c.required, contract.required<bool>("required")); }},
         {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
        {"kind", "signature", "required"}));
    return associated;
}

// `wasm_reason` is read beside the contract, while `wasm` is part of it and must be given. The two
// are not checked against each other, so a reason may stand with either value.
Result<Method> read_method(Json const& value) {
    Method method;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "wasm_reason"}, "struct Method"));
    TRY(read_own_keys(
        value, own, method,
        {{"wasm_reason", [&] { return store(method.wasm_reason, own.optional<std::string>("wasm_reason")); }}}));
    auto contract = TRY(open_record(value, {"signature", "required", "wasm", "refs"}, "struct Method"));
    auto& c = method.contract;
    TRY(read_in_order(value, contract,
                      {{"signature", [&] { return store(c.signature, contract.required<std::string>("signature")); }},
                       {"required", [&] { return store(c.required, contract.required<bool>("required")); }},
                       {"wasm", [&] { return store(c.wasm, contract.required<bool>("wasm")); }},
                       {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
                      {"signature", "required", "wasm"}));
    return method;
}

// Methods and associated items are read with their own ids and hashes before the trait's contract
// is looked at.
Result<Trait> read_trait(Json const& value) {
    Trait trait;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "paths", "methods", "associated"}, "struct Trait"));
    TRY(read_own_keys(
        value, own, trait,
        {{"paths", [&] { return store(trait.paths, strings_at(own, "paths")); }},
         {"methods", [&] { return store(trait.methods, list_at<Method>(own, "methods", read_method)); }},
         {"associated", [&] { return store(trait.associated, list_at<Associated>(own, "associated", read_associated)); }}}));
    auto contract =
        TRY(open_record(value, {"role", "side", "generics", "bounds", "required", "refs"}, "struct Trait"));
    auto& c = trait.contract;
    // `required` is a list of name and signature pairs here, where a Method has a bool under the
    // same key. It may be absent; `role` and `side` may not.
    TRY(read_in_order(value, contract,
                      {{"role", [&] { return store(c.role, required_word<TraitRole>(contract, "role", k_trait_roles)); }},
                       {"side", [&] { return store(c.side, required_word<ContractSide>(contract, "side", k_sides)); }},
                       {"generics", [&] { return store(c.generics, defaulted(contract, "generics", std::string())); }},
                       {"bounds", [&] { return store(c.bounds, strings_at(contract, "bounds")); }},
                       {"required", [&] { return store(c.required, list_at<Required>(contract, "required", read_required)); }},
                       {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
                      {"role", "side"}));
    return trait;
}

// Serves both the `handles` and the `functions` list of the surface, so a handle has the same keys
// and the same required ones as a function.
Result<Function> read_function(Json const& value) {
    Function function;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "wasm_reason", "paths"}, "struct Function"));
    TRY(read_own_keys(
        value, own, function,
        {{"wasm_reason", [&] { return store(function.wasm_reason, own.optional<std::string>("wasm_reason")); }},
         {"paths", [&] { return store(function.paths, strings_at(own, "paths")); }}}));
    auto contract = TRY(open_record(value, {"signature", "impl_generics", "wasm", "refs"}, "struct Function"));
    auto& c = function.contract;
    TRY(read_in_order(
        value, contract,
        {{"signature", [&] { return store(c.signature, contract.required<std::string>("signature")); }},
         {"impl_generics", [&] { return store(c.impl_generics, defaulted(contract, "impl_generics", std::string())); }},
         {"wasm", [&] { return store(c.wasm, contract.required<bool>("wasm")); }},
         {"refs", [&] { return store(c.refs, strings_at(contract, "refs")); }}},
        {"signature", "wasm"}));
    return function;
}

// Looks at `schema` alone and skips all other keys. A text of another schema can then be reported
// by its number, where a full read might fail first on a key that changed. Both public readers use
// it.
Result<std::uint32_t> read_header(Json const& root) {
    auto header = TRY(open_record(root, {"schema"}, "struct Header"));
    return header.required<std::uint32_t>("schema");
}

// Unlike the items, the lists are read in the order written here, whatever the text's order, so
// with a fault in both `hooks` and `types` the one in `hooks` is reported. Only `schema` and
// `hash` are required; an absent list is empty.
Result<Surface> read_surface_body(Json const& root) {
    auto record = TRY(open_record(root,
                                  {"schema", "hash", "hooks", "traits", "handles", "functions", "macros", "types", "parts",
                                   "capabilities", "behaviours"},
                                  "struct Surface"));
    Surface surface;
    surface.schema = TRY(record.required<std::uint32_t>("schema"));
    surface.hash = TRY(record.required<std::string>("hash"));
    surface.hooks = TRY(list_at<Hook>(record, "hooks", read_hook));
    surface.traits = TRY(list_at<Trait>(record, "traits", read_trait));
    surface.handles = TRY(list_at<Function>(record, "handles", read_function));
    surface.functions = TRY(list_at<Function>(record, "functions", read_function));
    surface.macros = TRY(list_at<Macro>(record, "macros", read_macro));
    surface.types = TRY(list_at<Type>(record, "types", read_type));
    surface.parts = TRY(list_at<Part>(record, "parts", read_part));
    surface.capabilities = TRY(list_at<Capability>(record, "capabilities", read_capability));
    surface.behaviours = TRY(list_at<Behaviour>(record, "behaviours", read_behaviour));
    return surface;
}

// The first id met twice, in the walk order of the surface's lists.
std::optional<std::string> repeated_id(Surface const& surface) {
    // The set holds views of the ids inside the surface, so nothing is copied while walking. The
    // repeat is returned as a text of its own, because the caller's surface goes away when it
    // returns the error.
    std::set<std::string_view> seen;
    std::optional<std::string> repeat;
    auto see = [&](std::string const& id) {
        // Once a repeat is found nothing more is recorded. The walk still runs to its end but
        // can't change the answer.
        if (!repeat && !seen.insert(id).second) {
            repeat = id;
        }
    };
    auto see_all = [&](auto const& items) {
        for (auto const& item : items) {
            see(item.id);
        }
    };
    // Nested items share the set with the top-level ones, so a hook's field may not have the id of
    // another hook's field, nor that of a type. A new list of items with ids has to be added to
    // this walk, or its repeats go unnoticed.
    for (auto const& hook : surface.hooks) {
        see(hook.id);
        see_all(hook.fields);
    }
    for (auto const& trait : surface.traits) {
        see(trait.id);
        see_all(trait.methods);
        see_all(trait.associated);
    }
    see_all(surface.handles);
    see_all(surface.functions);
    see_all(surface.macros);
    for (auto const& type : surface.types) {
        see(type.id);
        see_all(type.fields);
        see_all(type.variants);
    }
    see_all(surface.parts);
    see_all(surface.capabilities);
    see_all(surface.behaviours);
    return repeat;
}

// Opened strictly, so an unknown key is an error here, where a surface item would skip it. The
// keys are read in a fixed order, so the first fault by this order is reported. Only `id` and
// `hash` are required.
Result<Entry> read_entry(Json const& value) {
    auto record = TRY(open_record(value,
                                  {"id", "hash", "impls", "built", "fields_hash", "fields", "built_at", "paths",
                                   "reached_from", "version"},
                                  "struct Entry", false, true));
    Entry entry;
    entry.id = TRY(record.required<std::string>("id"));
    entry.hash = TRY(record.required<std::string>("hash"));
    entry.impls = TRY(strings_at(record, "impls"));
    // Absent and null both leave `built` as the Entry starts it. That is different from the word
    // "none", which is stored as a value.
    if (auto const* built = record.raw("built"); built && !built->is_null()) {
        entry.built = TRY(word_of<BuiltForm>(*built, k_built_forms));
    }
    entry.fields_hash = TRY(record.optional<std::string>("fields_hash"));
    entry.fields = TRY(strings_at(record, "fields"));
    entry.built_at = TRY(record.optional<std::string>("built_at"));
    entry.paths = TRY(strings_at(record, "paths"));
    entry.reached_from = TRY(strings_at(record, "reached_from"));
    entry.version = TRY(record.optional<std::uint64_t>("version"));
    return entry;
}

Result<UsesTable> read_uses_body(Json const& root) {
    auto record = TRY(open_record(root, {"schema", "made_for", "entries"}, "struct UsesTable", false, true));
    UsesTable table;
    table.schema = TRY(record.required<std::uint32_t>("schema"));
    table.made_for = TRY(record.required<std::string>("made_for"));
    // Without this check `list_at` would turn an absent `entries` into an empty table. An empty
    // list in the text is accepted.
    if (!record.raw("entries")) {
        return fail(record.missing("entries"));
    }
    table.entries = TRY(list_at<Entry>(record, "entries", read_entry));
    return table;
}

// Split at the first colon; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_id(std::string_view id) {
    // Only the first colon counts, so "method:Block::name" gives "method" and "Block::name". Both
    // parts are views into the id and are valid only as long as its text is.
    auto colon = id.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{id.substr(0, colon), id.substr(colon + 1)};
}

// A first character of the Uppercase property (A to Z without ICU); a titlecase
// letter such as "ǅ" is not one.
bool starts_upper(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // A whole code point is decoded because the first byte of a letter outside ASCII says nothing
    // about its case. A negative result from the decoder counts as not uppercase.
    std::size_t at = 0;
    auto first = base::unicode::next_code_point(text, at);
    return first >= 0 && base::unicode::is_uppercase(first);
}

}  // namespace

std::string SurfaceError::text() const {
    // `message` has a different meaning for each kind: the reader's complaint for NotValid, the
    // repeated id for Duplicate. Schema uses the number instead.
    switch (kind) {
        case Kind::NotValid:
            return fmt::format("surface.json is not a valid surface: {}", message);
        case Kind::Schema:
            return fmt::format("surface schema {}, this tool reads {}", schema, k_surface_schema);
        case Kind::Duplicate:
            return fmt::format("surface.json lists {} twice", message);
    }
    return message;
}

// The order of the steps decides which error a bad text gets: malformed JSON, then an unreadable
// or different schema, then the body, and repeated ids last, since finding them needs all the
// lists.
std::variant<Surface, SurfaceError> read_surface(std::string_view bytes) {
    using Kind = SurfaceError::Kind;
    auto root = base::parse_json(bytes);
    if (!root) {
        return SurfaceError{Kind::NotValid, root.error()};
    }
    auto schema = read_header(*root);
    if (!schema) {
        return SurfaceError{Kind::NotValid, schema.error()};
    }
    // Must come before the body is read, as the body's rules hold for this one schema number only.
    if (*schema != k_surface_schema) {
        return SurfaceError{Kind::Schema, {}, *schema};
    }
    auto surface = read_surface_body(*root);
    if (!surface) {
        return SurfaceError{Kind::NotValid, surface.error()};
    }
    if (auto repeat = repeated_id(*surface)) {
        return SurfaceError{Kind::Duplicate, std::move(*repeat)};
    }
    return std::move(*surface);
}

std::variant<UsesTable, UsesTableError> read_uses_table(std::string_view bytes) {
    using Kind = UsesTableError::Kind;
    // The size is checked before parsing, so a text over the limit costs no parse. A text of
    // exactly the limit is accepted.
    if (bytes.size() > k_uses_table_max_bytes) {
        return UsesTableError{.kind = Kind::TooLarge, .bytes = bytes.size()};
    }
    auto root = base::parse_json(bytes);
    if (!root) {
        // The two zeros fill the number fields, which this kind of error leaves unused; the
        // parser's message goes last.
        return UsesTableError{Kind::NotValid, 0, 0, root.error()};
    }
    auto schema = read_header(*root);
    if (!schema) {
        return UsesTableError{Kind::NotValid, 0, 0, schema.error()};
    }
    if (*schema != k_uses_table_schema) {
        return UsesTableError{.kind = Kind::Schema, .schema = *schema};
    }
    auto table = read_uses_body(*root);
    if (!table) {
        return UsesTableError{Kind::NotValid, 0, 0, table.error()};
    }
    // Sorting puts equal ids side by side, which the search below depends on, and it is also the
    // order the caller gets the entries in, not the text's. With the ids b, a, b, a the error
    // names "a", the smallest repeated id, where the surface's walk would name "b".
    std::ranges::stable_sort(table->entries, {}, &Entry::id);
    auto repeat = std::ranges::adjacent_find(table->entries, {}, &Entry::id);
    if (repeat != table->entries.end()) {
        return UsesTableError{Kind::Duplicate, 0, 0, repeat->id};
    }
    return std::move(*table);
}

// The kind comes from the word before the colon, and for `hook` and `type` also from what follows
// a dot. The text after the colon is kept as it is, except for a variant. It is not checked: "fn:"
// gives a Function with an empty text.
std::optional<ContractId> parse_contract_id(std::string_view id) {
    auto split = split_id(id);
    if (!split) {
        return std::nullopt;
    }
    auto [kind, rest] = *split;
    auto plain = [&](ContractIdKind k) { return ContractId{k, std::string(rest)}; };
    if (kind == "fn") {
        return plain(ContractIdKind::Function);
    }
    if (kind == "trait") {
        return plain(ContractIdKind::Trait);
    }
    if (kind == "assoc") {
        return plain(ContractIdKind::AssociatedItem);
    }
    if (kind == "macro") {
        return plain(ContractIdKind::Macro);
    }
    // Both prefixes give the same kind, so the result no longer tells a handle from a trait's
    // method; code that needs the difference must look at the id itself.
    if (kind == "method" || kind == "handle") {
        return plain(ContractIdKind::Method);
    }
    if (kind == "part") {
        return plain(ContractIdKind::PartKind);
    }
    if (kind == "capability") {
        return plain(ContractIdKind::Capability);
    }
    // The first dot separates an item from its part. "hook:tick" is a Hook, and "hook:tick.world"
    // an Argument that keeps the whole text "tick.world".
    auto dot = rest.find('.');
    if (kind == "hook") {
        return plain(dot == std::string_view::npos ? ContractIdKind::Hook : ContractIdKind::Argument);
    }
    if (kind == "type") {
        if (dot == std::string_view::npos) {
            return plain(ContractIdKind::Type);
        }
        auto before = rest.substr(0, dot);
        auto after = rest.substr(dot + 1);
        // Only the case of the first letter tells a variant from a field. "type:Shape.Circle"
        // becomes the Variant "Shape::Circle", while "type:Shape.size" becomes a Field that keeps
        // its dot as "Shape.size".
        if (starts_upper(after)) {
            return ContractId{ContractIdKind::Variant, fmt::format("{}::{}", before, after)};
        }
        return plain(ContractIdKind::Field);
    }
    // A prefix not handled above gives nothing, and `behaviour` is one of those.
    return std::nullopt;
}

// Works on the id's text and returns the id of the item it belongs to, or nothing for one that
// stands on its own. Apart from the question about a handle's type, the owner is not looked up, so
// the returned id need not exist in a surface.
std::optional<std::string> contract_owner_id(std::string_view id,
                                             std::function<bool(std::string_view)> const& is_known) {
    auto split = split_id(id);
    if (!split) {
        return std::nullopt;
    }
    auto [kind, rest] = *split;
    if (kind == "type" || kind == "hook") {
        // "type:Shape.Circle" belongs to "type:Shape", and "hook:tick.world" to "hook:tick".
        // Without a dot the id is itself a top-level item and has no owner.
        auto dot = rest.find('.');
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        return fmt::format("{}:{}", kind, rest.substr(0, dot));
    }
    if (kind == "method" || kind == "assoc" || kind == "handle") {
        // The last "::" is the cut, because the owner's path may contain more of them:
        // "method:a::Door::open" belongs to "trait:a::Door".
        auto cut = rest.rfind("::");
        if (cut == std::string_view::npos) {
            return std::nullopt;
        }
        auto owner = rest.substr(0, cut);
        // A handle may belong to a type or a trait, and its id doesn't say which. The type is
        // taken when `is_known` confirms it; otherwise the trait is. An empty function is tested
        // for first, since calling one would throw, and it leads to the trait as well.
        if (kind == "handle") {
            auto type_id = fmt::format("type:{}", owner);
            if (is_known && is_known(type_id)) {
                return type_id;
            }
        }
        return fmt::format("trait:{}", owner);
    }
    return std::nullopt;
}

// Gives the short name for an id. The result is a view into `id`, so it must not be kept longer
// than that text. An id without a colon comes back whole.
std::string_view contract_item_name(std::string_view id) {
    auto split = split_id(id);
    if (!split) {
        return id;
    }
    auto [kind, rest] = *split;
    // These names are returned whole, even if they contain "::" or a dot.
    if (kind == "part" || kind == "behaviour" || kind == "capability") {
        return rest;
    }
    if (kind == "hook" || kind == "type") {
        // "type:a::Shape.Circle" gives "Circle". Without a dot a hook keeps its whole text, while
        // "type:a::Shape" goes on to the cut below and gives "Shape".
        auto dot = rest.find('.');
        if (dot != std::string_view::npos) {
            return rest.substr(dot + 1);
        }
        if (kind == "hook") {
            return rest;
        }
    }
    // The remaining kinds are named by what follows the last "::", so "fn:a::b::run" gives "run",
    // and "fn:run" gives the same because there is nothing to cut.
    auto cut = rest.rfind("::");
    return cut == std::string_view::npos ? rest : rest.substr(cut + 2);
}

}  // namespace varneth::native_mods::surface
