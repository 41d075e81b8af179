#include "content/native_mods/surface/surface.hpp"

#include <algorithm>
#include <array>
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

Result<RecordReader> open_record(Json const& value, std::initializer_list<std::string_view> fields,
                                 std::string_view description, bool positional = false, bool strict = false) {
    return RecordReader::open(value, fields,
                              {.positional = positional ? base::Positional::Allowed : base::Positional::Refused,
                               .duplicates = base::DuplicateKeys::Refuse,
                               .description = description,
                               .unknown_keys = strict ? base::UnknownKeys::Refuse : base::UnknownKeys::Skip});
}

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
    if (value.is_object()) {
        if (value.size() != 1) {
            return fail("invalid value: map, expected map with a single key");
        }
        auto const& inner = value.begin().value();
        if (!inner.is_null() && !(inner.is_object() && inner.empty())) {
            return fail("invalid type: {}, expected unit", base::kind_of(inner));
        }
        return static_cast<Enum>(TRY(base::read_variant_name(Json(value.begin().key()), words)));
    }
    if (!value.is_string()) {
        return fail("invalid type: {}, expected string or map", base::kind_of(value));
    }
    return static_cast<Enum>(TRY(base::read_variant_name(value, words)));
}

template <class Enum, std::size_t N>
Result<Enum> required_word(RecordReader const& record, std::string_view name,
                           std::array<std::string_view, N> const& words) {
    auto const* value = record.raw(name);
    if (!value) {
        return fail(record.missing(name));
    }
    return word_of<Enum>(*value, words);
}

constexpr std::array<std::string_view, 4> k_capability_kinds{"manifest", "block", "item", "entity"};
constexpr std::array<std::string_view, 4> k_macro_kinds{"attribute", "derive", "function", "declarative"};
constexpr std::array<std::string_view, 6> k_type_kinds{"struct", "tuple_struct", "unit_struct",
                                                       "enum",   "union",        "alias"};
constexpr std::array<std::string_view, 3> k_sides{"server", "client", "both"};
constexpr std::array<std::string_view, 4> k_hook_styles{"listen", "cancel", "collect", "replace"};
constexpr std::array<std::string_view, 3> k_trait_roles{"implement", "call", "none"};
constexpr std::array<std::string_view, 2> k_associated_kinds{"type", "const"};
constexpr std::array<std::string_view, 3> k_built_forms{"none", "base", "full"};

// The shared keys, `id` then `hash` named when absent.
Result<void> read_item_keys(RecordReader const& record, ItemKeys& keys) {
    keys.id = TRY(record.required<std::string>("id"));
    keys.hash = TRY(record.required<std::string>("hash"));
    keys.doc = TRY(record.optional<std::string>("doc")).value_or("");
    return {};
}

// A two-field record, as an object or as an array of exactly its two fields: a
// shorter array is refused for its length rather than read with a field missing.
Result<RecordReader> open_pair(Json const& value, std::initializer_list<std::string_view> fields,
                               std::string_view description) {
    if (value.is_array() && value.size() < fields.size()) {
        return fail("invalid length {}, expected {} with {} elements", value.size(), description, fields.size());
    }
    return open_record(value, fields, description, true);
}

Result<Argument> read_argument(Json const& value) {
    auto record = TRY(open_pair(value, {"name", "type"}, "struct Argument"));
    return Argument{TRY(record.required<std::string>("name")), TRY(record.required<std::string>("type"))};
}

Result<std::vector<Argument>> arguments_at(RecordReader const& record, std::string_view name) {
    return list_at<Argument>(record, name, read_argument);
}

Result<Field> read_field(Json const& value) {
    Field field;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Field"));
    TRY(read_item_keys(own, field));
    auto contract = TRY(open_record(value, {"type", "refs"}, "struct Field"));
    field.contract.type = TRY(contract.required<std::string>("type"));
    field.contract.refs = TRY(strings_at(contract, "refs"));
    return field;
}

Result<Variant> read_variant(Json const& value) {
    Variant variant;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Variant"));
    TRY(read_item_keys(own, variant));
    auto contract = TRY(open_record(value, {"fields", "named", "refs"}, "struct Variant"));
    variant.contract.fields = TRY(arguments_at(contract, "fields"));
    variant.contract.named = TRY(defaulted(contract, "named", false));
    variant.contract.refs = TRY(strings_at(contract, "refs"));
    return variant;
}

Result<Type> read_type(Json const& value) {
    Type type;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "shape", "paths", "impls", "fields_hash", "fields", "variants"},
                               "struct Type"));
    TRY(read_item_keys(own, type));
    type.shape = TRY(own.optional<std::string>("shape"));
    type.paths = TRY(strings_at(own, "paths"));
    type.impls = TRY(strings_at(own, "impls"));
    type.fields_hash = TRY(own.optional<std::string>("fields_hash"));
    type.fields = TRY(list_at<Field>(own, "fields", read_field));
    type.variants = TRY(list_at<Variant>(own, "variants", read_variant));
    auto contract = TRY(open_record(value,
                                    {"kind", "generics", "wire", "wire_form", "constructible", "non_exhaustive", "target",
                                     "members", "refs"},
                                    "struct Type"));
    auto& c = type.contract;
    c.kind = TRY(required_word<TypeKind>(contract, "kind", k_type_kinds));
    c.generics = TRY(defaulted(contract, "generics", std::string()));
    c.wire = TRY(contract.required<bool>("wire"));
    c.wire_form = TRY(contract.optional<std::string>("wire_form"));
    c.constructible = TRY(contract.required<bool>("constructible"));
    c.non_exhaustive = TRY(defaulted(contract, "non_exhaustive", false));
    c.target = TRY(contract.optional<std::string>("target"));
    c.members = TRY(strings_at(contract, "members"));
    c.refs = TRY(strings_at(contract, "refs"));
    return type;
}

Result<Capability> read_capability(Json const& value) {
    Capability capability;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Capability"));
    TRY(read_item_keys(own, capability));
    auto contract = TRY(open_record(value, {"kind", "constant", "handler", "context", "refs"}, "struct Capability"));
    auto& c = capability.contract;
    c.kind = TRY(required_word<CapabilityKind>(contract, "kind", k_capability_kinds));
    c.constant = TRY(contract.optional<std::string>("constant"));
    c.handler = TRY(contract.optional<std::string>("handler"));
    c.context = TRY(contract.optional<std::string>("context"));
    c.refs = TRY(strings_at(contract, "refs"));
    return capability;
}

Result<Behaviour> read_behaviour(Json const& value) {
    Behaviour behaviour;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "tests"}, "struct Behaviour"));
    TRY(read_item_keys(own, behaviour));
    behaviour.tests = TRY(strings_at(own, "tests"));
    auto contract = TRY(open_record(value, {"version"}, "struct Behaviour"));
    behaviour.contract.version = TRY(contract.required<std::uint32_t>("version"));
    return behaviour;
}

Result<Macro> read_macro(Json const& value) {
    Macro macro;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "paths"}, "struct Macro"));
    TRY(read_item_keys(own, macro));
    macro.paths = TRY(strings_at(own, "paths"));
    auto contract = TRY(open_record(value, {"kind", "attributes"}, "struct Macro"));
    macro.contract.kind = TRY(required_word<MacroKind>(contract, "kind", k_macro_kinds));
    macro.contract.attributes = TRY(strings_at(contract, "attributes"));
    return macro;
}

Result<Part> read_part(Json const& value) {
    Part part;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "hooks"}, "struct Part"));
    TRY(read_item_keys(own, part));
    part.hooks = TRY(strings_at(own, "hooks"));
    auto contract = TRY(open_record(value, {"trait"}, "struct Part"));
    part.contract.trait = TRY(contract.required<std::string>("trait"));
    return part;
}

Result<Scope> read_scope(Json const& value) {
    auto record = TRY(open_pair(value, {"kind", "key"}, "struct Scope"));
    return Scope{TRY(record.required<std::string>("kind")), TRY(record.required<std::string>("key"))};
}

Result<Required> read_required(Json const& value) {
    auto record = TRY(open_pair(value, {"name", "signature"}, "struct Required"));
    return Required{TRY(record.required<std::string>("name")), TRY(record.required<std::string>("signature"))};
}

Result<Hook> read_hook(Json const& value) {
    Hook hook;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "engine", "counterparts", "fields"}, "struct Hook"));
    TRY(read_item_keys(own, hook));
    if (auto const* engine = own.raw("engine")) {
        auto record = TRY(open_record(*engine, {"target"}, "struct HookEngine"));
        hook.engine.target = TRY(record.required<std::string>("target"));
    }
    if (auto const* counterparts = own.raw("counterparts")) {
        auto record = TRY(open_record(*counterparts, {"neoforge", "fabric", "paper"}, "struct Counterparts"));
        hook.counterparts.neoforge = TRY(strings_at(record, "neoforge"));
        hook.counterparts.fabric = TRY(strings_at(record, "fabric"));
        hook.counterparts.paper = TRY(strings_at(record, "paper"));
    }
    hook.fields = TRY(list_at<Field>(own, "fields", read_field));
    auto contract = TRY(open_record(value,
                                    {"version", "side", "contract", "scope", "cancellable", "context", "host", "owner",
                                     "answered_by_mod", "arguments", "output", "refs"},
                                    "struct Hook"));
    auto& c = hook.contract;
    c.version = TRY(contract.required<std::uint64_t>("version"));
    c.side = TRY(required_word<ContractSide>(contract, "side", k_sides));
    c.contract = TRY(required_word<HookStyle>(contract, "contract", k_hook_styles));
    if (auto const* scope = contract.raw("scope"); scope && !scope->is_null()) {
        c.scope = TRY(read_scope(*scope));
    }
    c.cancellable = TRY(contract.optional<bool>("cancellable"));
    c.context = TRY(contract.optional<std::string>("context"));
    c.host = TRY(contract.optional<std::string>("host"));
    c.owner = TRY(contract.optional<std::string>("owner"));
    c.answered_by_mod = TRY(defaulted(contract, "answered_by_mod", false));
    if (!contract.raw("arguments")) {
        return fail(contract.missing("arguments"));
    }
    c.arguments = TRY(arguments_at(contract, "arguments"));
    if (auto const* output = contract.raw("output"); output && !output->is_null()) {
        c.output = TRY(read_argument(*output));
    }
    c.refs = TRY(strings_at(contract, "refs"));
    return hook;
}

Result<Associated> read_associated(Json const& value) {
    Associated associated;
    auto own = TRY(open_record(value, {"id", "hash", "doc"}, "struct Associated"));
    TRY(read_item_keys(own, associated));
    auto contract = TRY(open_record(value, {"kind", "signature", "required", "refs"}, "struct Associated"));
    auto& c = associated.contract;
    c.kind = TRY(required_word<AssociatedKind>(contract, "kind", k_associated_kinds));
    c.signature = TRY(contract.required<std::string>("signature"));
    c.required = TRY(contract.required<bool>("required"));
    c.refs = TRY(strings_at(contract, "refs"));
    return associated;
}

Result<Method> read_method(Json const& value) {
    Method method;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "wasm_reason"}, "struct Method"));
    TRY(read_item_keys(own, method));
    method.wasm_reason = TRY(own.optional<std::string>("wasm_reason"));
    auto contract = TRY(open_record(value, {"signature", "required", "wasm", "refs"}, "struct Method"));
    auto& c = method.contract;
    c.signature = TRY(contract.required<std::string>("signature"));
    c.required = TRY(contract.required<bool>("required"));
    c.wasm = TRY(contract.required<bool>("wasm"));
    c.refs = TRY(strings_at(contract, "refs"));
    return method;
}

Result<Trait> read_trait(Json const& value) {
    Trait trait;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "paths", "methods", "associated"}, "struct Trait"));
    TRY(read_item_keys(own, trait));
    trait.paths = TRY(strings_at(own, "paths"));
    trait.methods = TRY(list_at<Method>(own, "methods", read_method));
    trait.associated = TRY(list_at<Associated>(own, "associated", read_associated));
    auto contract =
        TRY(open_record(value, {"role", "side", "generics", "bounds", "required", "refs"}, "struct Trait"));
    auto& c = trait.contract;
    c.role = TRY(required_word<TraitRole>(contract, "role", k_trait_roles));
    c.side = TRY(required_word<ContractSide>(contract, "side", k_sides));
    c.generics = TRY(defaulted(contract, "generics", std::string()));
    c.bounds = TRY(strings_at(contract, "bounds"));
    c.required = TRY(list_at<Required>(contract, "required", read_required));
    c.refs = TRY(strings_at(contract, "refs"));
    return trait;
}

Result<Function> read_function(Json const& value) {
    Function function;
    auto own = TRY(open_record(value, {"id", "hash", "doc", "wasm_reason", "paths"}, "struct Function"));
    TRY(read_item_keys(own, function));
    function.wasm_reason = TRY(own.optional<std::string>("wasm_reason"));
    function.paths = TRY(strings_at(own, "paths"));
    auto contract = TRY(open_record(value, {"signature", "impl_generics", "wasm", "refs"}, "struct Function"));
    auto& c = function.contract;
    c.signature = TRY(contract.required<std::string>("signature"));
    c.impl_generics = TRY(defaulted(contract, "impl_generics", std::string()));
    c.wasm = TRY(contract.required<bool>("wasm"));
    c.refs = TRY(strings_at(contract, "refs"));
    return function;
}

Result<std::uint32_t> read_header(Json const& root) {
    auto header = TRY(open_record(root, {"schema"}, "struct Header"));
    return header.required<std::uint32_t>("schema");
}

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
    std::set<std::string_view> seen;
    std::optional<std::string> repeat;
    auto see = [&](std::string const& id) {
        if (!repeat && !seen.insert(id).second) {
            repeat = id;
        }
    };
    auto see_all = [&](auto const& items) {
        for (auto const& item : items) {
            see(item.id);
        }
    };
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

Result<Entry> read_entry(Json const& value) {
    auto record = TRY(open_record(value,
                                  {"id", "hash", "impls", "built", "fields_hash", "fields", "built_at", "paths",
                                   "reached_from", "version"},
                                  "struct Entry", false, true));
    Entry entry;
    entry.id = TRY(record.required<std::string>("id"));
    entry.hash = TRY(record.required<std::string>("hash"));
    entry.impls = TRY(strings_at(record, "impls"));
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
    if (!record.raw("entries")) {
        return fail(record.missing("entries"));
    }
    table.entries = TRY(list_at<Entry>(record, "entries", read_entry));
    return table;
}

// Split at the first colon; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_id(std::string_view id) {
    auto colon = id.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{id.substr(0, colon), id.substr(colon + 1)};
}

// An upper-case first character: one that lower-casing changes (A to Z without ICU).
bool starts_upper(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t at = 0;
    auto first = base::unicode::next_code_point(text, at);
    return first >= 0 && base::unicode::to_lower(first) != first;
}

}  // namespace

std::string SurfaceError::text() const {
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
    if (bytes.size() > k_uses_table_max_bytes) {
        return UsesTableError{Kind::TooLarge, bytes.size()};
    }
    auto root = base::parse_json(bytes);
    if (!root) {
        return UsesTableError{Kind::NotValid, 0, 0, root.error()};
    }
    auto schema = read_header(*root);
    if (!schema) {
        return UsesTableError{Kind::NotValid, 0, 0, schema.error()};
    }
    if (*schema != k_uses_table_schema) {
        return UsesTableError{Kind::Schema, 0, *schema};
    }
    auto table = read_uses_body(*root);
    if (!table) {
        return UsesTableError{Kind::NotValid, 0, 0, table.error()};
    }
    std::ranges::stable_sort(table->entries, {}, &Entry::id);
    auto repeat = std::ranges::adjacent_find(table->entries, {}, &Entry::id);
    if (repeat != table->entries.end()) {
        return UsesTableError{Kind::Duplicate, 0, 0, repeat->id};
    }
    return std::move(*table);
}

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
    if (kind == "method" || kind == "handle") {
        return plain(ContractIdKind::Method);
    }
    if (kind == "part") {
        return plain(ContractIdKind::PartKind);
    }
    if (kind == "capability") {
        return plain(ContractIdKind::Capability);
    }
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
        if (starts_upper(after)) {
            return ContractId{ContractIdKind::Variant, fmt::format("{}::{}", before, after)};
        }
        return plain(ContractIdKind::Field);
    }
    return std::nullopt;
}

std::optional<std::string> contract_owner_id(std::string_view id,
                                             std::function<bool(std::string_view)> const& is_known) {
    auto split = split_id(id);
    if (!split) {
        return std::nullopt;
    }
    auto [kind, rest] = *split;
    if (kind == "type" || kind == "hook") {
        auto dot = rest.find('.');
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        return fmt::format("{}:{}", kind, rest.substr(0, dot));
    }
    if (kind == "method" || kind == "assoc" || kind == "handle") {
        auto cut = rest.rfind("::");
        if (cut == std::string_view::npos) {
            return std::nullopt;
        }
        auto owner = rest.substr(0, cut);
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

std::string_view contract_item_name(std::string_view id) {
    auto split = split_id(id);
    if (!split) {
        return id;
    }
    auto [kind, rest] = *split;
    if (kind == "part" || kind == "behaviour" || kind == "capability") {
        return rest;
    }
    if (kind == "hook" || kind == "type") {
        auto dot = rest.find('.');
        if (dot != std::string_view::npos) {
            return rest.substr(dot + 1);
        }
        if (kind == "hook") {
            return rest;
        }
    }
    auto cut = rest.rfind("::");
    return cut == std::string_view::npos ? rest : rest.substr(cut + 2);
}

}  // namespace varneth::native_mods::surface
