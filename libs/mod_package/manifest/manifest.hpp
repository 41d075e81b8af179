// The manifest of a mod package, `varneth-mod.toml`, as records: who the mod is, the
// content API it is written for, its side, capabilities and relations to other mods,
// its jars, native and WebAssembly parts, internals, properties and origin.
//
// manifest_from_text reads the text strictly: keys in byte order, each matched
// exactly, unknown keys refused with the list of the record's keys, required keys
// looked for after all entries, the first failure ending the reading with one error
// that prints with line, column and carets. manifest_from_table reads the same record
// from a table parsed elsewhere (no positions; a date-time counts as its text). The
// jar and WebAssembly checks run while their tables are read; every other rule on the
// values belongs to the package reader, which runs on the finished record.
//
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstdint>
#include <map>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/toml.hpp"
#include "base/toml_record.hpp"
#include "mod_package/index/index.hpp"
#include "mod_package/manifest/version_requirement.hpp"

namespace varneth::mod_package::manifest {

using base::toml::ReadError;
using base::toml::ReadResult;

// ---- Relations, side, capabilities and properties ----

enum class Order { After, Before, None };

struct DependencyDetails {
    VersionRequirement version;
    bool optional = false;
    index::Side side = index::Side::Both;
    std::optional<std::string> reason;
    std::optional<std::string> url;
    Order order = Order::After;
};

// A requirement written as a text, or the details table.
struct Dependency {
    std::variant<VersionRequirement, DependencyDetails> form;

    // The details form; a bare requirement with every other key at its default.
    DependencyDetails details() const;
};

struct RuleDetails {
    VersionRequirement version;
    std::optional<std::string> reason;
    std::optional<std::string> url;
    index::Side side = index::Side::Both;
};

struct Rule {
    std::variant<VersionRequirement, RuleDetails> form;

    RuleDetails details() const;
};

// A boolean, an integer, a float or a text, tried in that order.
using Property = std::variant<bool, std::int64_t, double, std::string>;

// ---- [native] ----

// A `bridge` or `state` entry: its id, and every other key with its value as written.
struct Forwarded {
    std::string id;
    base::toml::Table extra;
};

enum class MixinKind {
    Head,
    Return,
    BeforeCall,
    AfterCall,
    AfterAssign,
    ModifyArg,
    ModifyArgs,
    ModifyConstant,
    ModifyVariable,
    ModifyExpressionValue,
    WrapOperation,
    Overwrite,
};

// "HEAD", "RETURN", ..., as manifests write them.
std::string_view mixin_kind_text(MixinKind kind);

struct Mixin {
    std::string id;
    std::string target;
    MixinKind kind = MixinKind::Head;
    std::string helper;
    // Keys other than the four named ones, with their values as written.
    base::toml::Table extra;
};

struct Module {
    std::string id;
    std::string file;
    std::string name;
    std::string source;
    std::optional<std::string> visibility;
};

struct Loop {
    std::string id;
    std::string loop;
    std::string helper;
    std::string with;
    std::int32_t priority = 1000;
};

struct Native {
    std::string game;
    std::string varneth;
    std::string mixins;
    std::vector<Mixin> mixin;
    std::vector<Module> module;
    std::vector<Forwarded> bridge;
    std::vector<Forwarded> state;
    std::vector<Loop> loop;
    bool world_control = false;
    bool level_reset = false;
};

// ---- Jars, WebAssembly, internals, origin ----

struct Jar {
    std::string id;
    std::string version;
    std::string sha512;
};

struct Wasm {
    std::string sha512;
    std::string toolchain;
    std::map<std::string, std::string> linked;
    std::optional<std::string> built_with;
};

struct Internal {
    std::string path;
    std::optional<std::string> kind;
    std::optional<std::string> hash;
};

struct PortedFrom {
    std::string id;
    std::string version;
    std::string license;
    std::string url;
};

// ---- The manifest ----

struct Manifest {
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    std::vector<std::string> authors;
    std::string license;
    std::optional<std::string> license_url;
    std::string credits;
    std::optional<std::string> homepage;
    std::optional<std::string> issues;
    std::string api;
    // As written; side() gives the default. Checks that compare sides ask for this.
    std::optional<index::Side> written_side;
    std::vector<index::Capability> capabilities;
    std::vector<std::string> namespaces;
    std::map<std::string, Dependency> dependencies;
    std::map<std::string, Rule> incompatible;
    std::map<std::string, Rule> discouraged;
    std::vector<std::string> load_before;
    std::vector<Jar> jar;
    std::optional<Native> native;
    std::optional<Wasm> wasm;
    std::optional<std::uint32_t> wasm_memory_mib;
    std::vector<Internal> internals;
    std::map<std::string, Property> properties;
    std::optional<PortedFrom> ported_from;

    index::Side side() const { return written_side.value_or(index::Side::Client); }
};

// The whole text as a Manifest, or one error carrying the text for its caret report.
ReadResult<Manifest> manifest_from_text(std::string_view text);

// The same record from a table parsed elsewhere; errors carry the key path only.
ReadResult<Manifest> manifest_from_table(base::toml::Table const& table);

// A side or capability by its name, matched exactly, or the unknown-variant error
// listing the names in declared order.
ReadResult<index::Side> side_from_name(std::string_view name);
ReadResult<index::Capability> capability_from_name(std::string_view name);

// The manifest's `side` from its value on either road: a name, or a table of one entry
// naming it.
ReadResult<index::Side> side_from_value(base::toml::Value const& value, base::toml::Road road);

// The three texts of a jar entry checked: id form, a version, the digest form. The
// message, or nothing.
std::optional<std::string> check_jar(Jar const& jar);
std::optional<std::string> check_wasm(Wasm const& wasm);

// ---- Checks on the finished record ----

// A refused `[[native.loop]]` entry, or a loop in a WebAssembly mod.
struct LoopError {
    enum class Kind { Invalid, WasmMod };

    Kind kind = Kind::Invalid;
    // The manifest's id, ":" and the entry's id.
    std::string label;
    // Invalid: "loop", "helper" or "with", and why.
    std::string key;
    std::string reason;
    // WasmMod: the loop's name.
    std::string loop;
};

// "E_LOOP_INVALID: demo:pump: invalid with; name the slot type the helper defines".
std::string loop_error_text(LoopError const& error);

// The first entry whose loop is blank, whose helper is no .rs file under src/, or whose
// slot type is no identifier.
std::optional<LoopError> check_loop_entries(std::vector<Loop> const& entries, std::string_view manifest_id);

// A refused `[[native.mixin]]` row: where ("{mod id}:{row id}"), which key
// (`target`, `helper` or `hook`) and why.
struct MixinInvalid {
    std::string place;
    std::string field;
    std::string reason;
};

// "E_MIXIN_INVALID: {place}: invalid {field}; {reason}".
std::string mixin_invalid_text(MixinInvalid const& finding);

// The first row with a blank target, a helper that is no .rs file under src/, or a
// kept `hook` or `hook_version` key.
std::optional<MixinInvalid> check_mixin_rows(std::vector<Mixin> const& rows, std::string_view manifest_id);

// ---- Small values other files share ----

// What dependency-overrides.toml does to one dependency or rule of a mod.
enum class OverrideAction { Drop, Discourage };

// A value of dependency-overrides.toml: `drop` or `discourage` matched exactly, or a
// table of one entry naming it.
ReadResult<OverrideAction> read_override(base::toml::Value const& value);

// One line of the jar-cache messages: "a, b: x 1.0: /path".
std::string jar_cache_entry_line(std::vector<std::string> const& names, std::string_view id, std::string_view version,
                                 std::filesystem::path const& path);

}  // namespace varneth::mod_package::manifest
