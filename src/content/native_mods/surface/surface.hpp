// The mod API surface of a game build (`surface.json` in its SDK) and a native mod's
// uses table (`uses.json` in its package), read strictly: a document is read whole or
// refused, a key given twice or a value of the wrong type refuses it, and every id of
// a surface must be unique. The item records keep their contracts as members; the
// launcher never writes these documents, the game build's mod tools do.
// Also the small id rules the reports word items with: an id is "{kind}:{rest}".
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varneth::native_mods::surface {

inline constexpr std::uint32_t k_surface_schema = 2;
inline constexpr std::uint32_t k_uses_table_schema = 1;
inline constexpr std::size_t k_uses_table_max_bytes = 4u << 20;
// SDK surfaces are read at most this big; the SDK index's size check comes first.
inline constexpr std::size_t k_surface_max_bytes = 64u << 20;

using Strings = std::vector<std::string>;

// A name with a type; also written as a two-element array [name, type].
struct Argument {
    std::string name;
    std::string type;
    auto operator<=>(Argument const&) const = default;
};

struct HookEngine {
    std::string target;
};

struct Counterparts {
    Strings neoforge;
    Strings fabric;
    Strings paper;
};

enum class CapabilityKind : std::uint8_t { Manifest, Block, Item, Entity };
enum class MacroKind : std::uint8_t { Attribute, Derive, Function, Declarative };
enum class TypeKind : std::uint8_t { Struct, TupleStruct, UnitStruct, Enum, Union, Alias };
enum class ContractSide : std::uint8_t { Server, Client, Both };
enum class HookStyle : std::uint8_t { Listen, Cancel, Collect, Replace };
enum class TraitRole : std::uint8_t { Implement, Call, None };
enum class AssociatedKind : std::uint8_t { Type, Const };

// The keys every item record holds.
struct ItemKeys {
    std::string id;
    std::string hash;
    std::string doc;
};

struct CapabilityContract {
    CapabilityKind kind = CapabilityKind::Manifest;
    std::optional<std::string> constant;
    std::optional<std::string> handler;
    std::optional<std::string> context;
    Strings refs;
};
struct Capability : ItemKeys {
    CapabilityContract contract;
};

struct BehaviourContract {
    std::uint32_t version = 0;
};
struct Behaviour : ItemKeys {
    Strings tests;
    BehaviourContract contract;
};

struct MacroContract {
    MacroKind kind = MacroKind::Attribute;
    Strings attributes;
};
struct Macro : ItemKeys {
    Strings paths;
    MacroContract contract;
};

struct FieldContract {
    std::string type;
    Strings refs;
};
struct Field : ItemKeys {
    FieldContract contract;
};

struct VariantContract {
    std::vector<Argument> fields;
    bool named = false;
    Strings refs;
};
struct Variant : ItemKeys {
    VariantContract contract;
};

struct TypeContract {
    TypeKind kind = TypeKind::Struct;
    std::string generics;
    bool wire = false;
    std::optional<std::string> wire_form;
    bool constructible = false;
    bool non_exhaustive = false;
    std::optional<std::string> target;
    Strings members;
    Strings refs;
};
struct Type : ItemKeys {
    std::optional<std::string> shape;
    Strings paths;
    Strings impls;
    std::optional<std::string> fields_hash;
    std::vector<Field> fields;
    std::vector<Variant> variants;
    TypeContract contract;
};

struct PartContract {
    std::string trait;
};
struct Part : ItemKeys {
    Strings hooks;
    PartContract contract;
};

struct Scope {
    std::string kind;
    std::string key;
};

struct HookContract {
    std::uint64_t version = 0;
    ContractSide side = ContractSide::Client;
    HookStyle contract = HookStyle::Listen;
    std::optional<Scope> scope;
    std::optional<bool> cancellable;
    std::optional<std::string> context;
    std::optional<std::string> host;
    std::optional<std::string> owner;
    bool answered_by_mod = false;
    std::vector<Argument> arguments;
    std::optional<Argument> output;
    Strings refs;
};
struct Hook : ItemKeys {
    HookEngine engine;
    Counterparts counterparts;
    std::vector<Field> fields;
    HookContract contract;
};

struct Required {
    std::string name;
    std::string signature;
};

struct AssociatedContract {
    AssociatedKind kind = AssociatedKind::Type;
    std::string signature;
    bool required = false;
    Strings refs;
};
struct Associated : ItemKeys {
    AssociatedContract contract;
};

struct MethodContract {
    std::string signature;
    bool required = false;
    bool wasm = false;
    Strings refs;
};
struct Method : ItemKeys {
    std::optional<std::string> wasm_reason;
    MethodContract contract;
};

struct TraitContract {
    TraitRole role = TraitRole::None;
    ContractSide side = ContractSide::Both;
    std::string generics;
    Strings bounds;
    std::vector<Required> required;
    Strings refs;
};
struct Trait : ItemKeys {
    Strings paths;
    std::vector<Method> methods;
    std::vector<Associated> associated;
    TraitContract contract;
};

struct FunctionContract {
    std::string signature;
    std::string impl_generics;
    bool wasm = false;
    Strings refs;
};
// A function of the mod API (of `functions` or `handles`).
struct Function : ItemKeys {
    std::optional<std::string> wasm_reason;
    Strings paths;
    FunctionContract contract;
};

struct Surface {
    std::uint32_t schema = k_surface_schema;
    std::string hash;
    std::vector<Hook> hooks;
    std::vector<Trait> traits;
    std::vector<Function> handles;
    std::vector<Function> functions;
    std::vector<Macro> macros;
    std::vector<Type> types;
    std::vector<Part> parts;
    std::vector<Capability> capabilities;
    std::vector<Behaviour> behaviours;
};

struct SurfaceError {
    enum class Kind { NotValid, Schema, Duplicate };
    Kind kind = Kind::NotValid;
    // The JSON reader's message, or the id given twice.
    std::string message;
    std::uint32_t schema = 0;

    // "surface.json is not a valid surface: {}", "surface schema {}, this tool reads 2"
    // or "surface.json lists {} twice".
    std::string text() const;
};

// How a mod builds values of a type with a literal.
enum class BuiltForm { None, Base, Full };

// One used item of a uses table, as it was in the build the mod was made for.
struct Entry {
    std::string id;
    std::string hash;
    Strings impls{};
    std::optional<BuiltForm> built{};
    std::optional<std::string> fields_hash{};
    Strings fields{};
    std::optional<std::string> built_at{};
    Strings paths{};
    Strings reached_from{};
    std::optional<std::uint64_t> version{};
};

struct UsesTable {
    std::uint32_t schema = k_uses_table_schema;
    std::string made_for;
    // Sorted by id, bytewise; ids unique.
    std::vector<Entry> entries;
};

// No text of its own: every case means "no usable uses table" to its caller.
struct UsesTableError {
    enum class Kind { TooLarge, NotValid, Schema, Duplicate };
    Kind kind = Kind::NotValid;
    std::uint64_t bytes = 0;
    std::uint32_t schema = 0;
    // The JSON reader's message, or the id given twice.
    std::string message{};
};

// The header first (schema 2, else the body is not read), then the whole document,
// then every id unique in the walk order: hooks with their fields, traits with their
// methods and associated items, handles, functions, macros, types with their fields
// and variants, parts, capabilities, behaviours.
std::variant<Surface, SurfaceError> read_surface(std::string_view bytes);

// Over 4 MiB is `TooLarge` unread; then the header (schema 1), the whole table
// (unknown keys refused), entries sorted by id and an id given twice refused.
std::variant<UsesTable, UsesTableError> read_uses_table(std::string_view bytes);

// What an id names, for wording; nothing for an id without a colon or of a kind the
// launcher doesn't read (`behaviour` among them), which is shown as it is.
enum class ContractIdKind : std::uint8_t {
    Hook,
    Argument,
    Trait,
    Method,
    AssociatedItem,
    Function,
    Macro,
    PartKind,
    Capability,
    Type,
    Variant,
    Field,
};
struct ContractId {
    ContractIdKind kind = ContractIdKind::Hook;
    std::string name;
    bool operator==(ContractId const&) const = default;
};
std::optional<ContractId> parse_contract_id(std::string_view id);

// The id of the item that owns a member: a field's or variant's type, an argument's
// hook, a method's or associated item's trait, a handle's type when `is_known` holds
// "type:{owner}", else its trait. Nothing for any other id.
std::optional<std::string> contract_owner_id(std::string_view id,
                                             std::function<bool(std::string_view)> const& is_known);

// The item's short name inside the id: a member after the first ".", a part's,
// behaviour's or capability's whole rest, else the last "::" segment.
std::string_view contract_item_name(std::string_view id);

}  // namespace varneth::native_mods::surface
