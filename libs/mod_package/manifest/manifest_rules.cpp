/*
 * Decides whether the text of a mod manifest may be used, and gives back either the finished
 * record or one error text. check_manifest reads the text strictly, then runs the value rules in a
 * fixed order; the first broken rule ends the check, and when the text does not even read,
 * diagnose looks for a more useful reason than the reading error. read_package_manifest goes
 * through check_manifest first and then compares the record with the files the package holds. The
 * functions outside the unnamed namespace take the record or a text as an argument and keep no
 * state between calls.
 */
#include "mod_package/manifest/manifest_rules.hpp"

#include <fmt/core.h>

#include <set>

#include "base/text.hpp"
#include "base/toml.hpp"
#include "mod_package/manifest/entry_name.hpp"

namespace varneth::mod_package::manifest {

namespace {

// Goes in front of a message once. reading_failure, clash_result and diagnose return texts that
// already carry it, so their callers use fail; refuse adds it to bare messages.
constexpr std::string_view s_label = "varneth-mod.toml: ";

// The message goes in as a format argument, so braces inside it, as in "[a-z0-9_]{1,64}", are
// printed and not read as placeholders.
tl::unexpected<std::string> refuse(std::string_view message) { return fail("{}{}", s_label, message); }

// One to 64 bytes of lower-case ASCII letters, digits and underscores. A hyphen or dot is refused
// here, though check_presentation accepts both in the listed namespaces.
bool is_plain_id(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Exact matches only, so "minecraft_extras" is not reserved. Used for the mod's own id and for its
// listed namespaces; dependency ids are not held to it.
bool is_reserved_namespace(std::string_view text) { return text == "c" || text == "varneth" || text == "minecraft"; }

// The scheme must be written in lower case, and the 2048 bytes count the whole link, scheme
// included.
bool is_web_link(std::string_view text) {
    return text.size() <= 2048 && (text.starts_with("https://") || text.starts_with("http://"));
}

// The printed reading error without its last line break, after the file label.
std::string reading_failure(ReadError const& error) {
    auto printed = error.printed();
    // back() on an empty string is undefined, hence the test for empty first.
    if (!printed.empty() && printed.back() == '\n') {
        printed.pop_back();
    }
    return std::string(s_label) + printed;
}

// Gives "?" both when the key is absent and when its value is not a text, so an error message can
// be built from a table that breaks the record's rules.
std::string text_or_unknown(base::toml::Table const& table, std::string_view key) {
    auto const* entry = table.find(key);
    auto const* text = entry ? entry->value.as_string() : nullptr;
    return text ? *text : "?";
}

// A manifest with both sections: named after its first loop when it has one.
std::string clash_result(std::string_view text) {
    // Works on the parsed table and not on a Manifest, because diagnose calls this when no record
    // could be read. The text is parsed afresh since diagnose has already taken `native` out of
    // its own copy.
    auto table = base::toml::parse(text);
    if (table) {
        auto const* native = table->find("native");
        auto const* native_table = native ? native->value.as_table() : nullptr;
        auto const* loops = native_table ? native_table->find("loop") : nullptr;
        auto const* list = loops ? loops->value.as_array() : nullptr;
        // The loop message needs a non-empty array, as front() is taken next. With id "demo" and a
        // first loop entry whose id is "pump", the label becomes "demo:pump"; an entry that is no
        // table gives "demo:?".
        if (table->find("wasm") && list && !list->empty()) {
            auto const* first = list->front().as_table();
            std::string loop_id = first ? text_or_unknown(*first, "id") : "?";
            std::string loop = first ? text_or_unknown(*first, "loop") : "?";
            LoopError error{LoopError::Kind::WasmMod, fmt::format("{}:{}", text_or_unknown(*table, "id"), loop_id), {}, {},
                            loop};
            return std::string(s_label) + loop_error_text(error);
        }
    }
    return std::string(s_label) +
           "a mod is [native] or [wasm], not both; only [native] tables compile game code, so a wasm mod has no mixin, "
           "bridge, state or module";
}

// Why a manifest does not read: a removed form, or a [native] written beside [wasm].
std::string diagnose(std::string_view text, ReadError const& error) {
    auto table = base::toml::parse(text);
    // Text that is not valid TOML has no keys to look at, so the positioned reading error is the
    // best answer.
    if (!table) {
        return reading_failure(error);
    }
    // Tested before the clash below, so a manifest that has `inject` as well as both sections is
    // told about `inject`.
    if (table->find("inject")) {
        return std::string(s_label) +
               "[[inject]] was removed (#19576): listen through a typed hook in mod_api, or change the function with "
               "[[native.mixin]]; remove the [[inject]] tables";
    }
    if (table->find("wasm") && table->find("native")) {
        // Trial reading: with `native` removed, a table that now reads shows that the failure lay
        // in that section, and the clash is the message to give. If it still fails, something else
        // is wrong too and the original error, with its position, is kept.
        std::erase_if(table->entries, [](base::toml::Entry const& entry) { return entry.key == "native"; });
        if (manifest_from_table(*table)) {
            return clash_result(text);
        }
    }
    return reading_failure(error);
}

Result<void> check_internals(Manifest const& m) {
    std::set<std::pair<std::string, std::optional<std::string>>> seen;
    for (auto const& row : m.internals) {
        // The key is path and kind together: the same path may appear once without a kind and once
        // for each different kind. Hash is not part of the key, so two rows that differ only in
        // hash count as duplicates. A kind or hash may be absent, but not present and empty.
        if (row.path.empty() || (row.kind && row.kind->empty()) || (row.hash && row.hash->empty()) ||
            !seen.emplace(row.path, row.kind).second) {
            return refuse("empty internal path, kind or hash, or duplicate internal path and kind");
        }
    }
    if (!m.internals.empty() && !m.native && !m.wasm) {
        return refuse("internals need a [native] or [wasm] mod");
    }
    return {};
}

Result<void> check_id_and_relations(Manifest const& m) {
    // A device name such as "con" fits the character rule below, so it needs a test of its own.
    if (is_windows_device_name(m.id)) {
        return refuse(fmt::format("id {} is a reserved Windows device name", base::quoted_text(m.id)));
    }
    if (!is_plain_id(m.id)) {
        return refuse(fmt::format("id {} is not [a-z0-9_]{{1,64}}", base::quoted_text(m.id)));
    }
    if (is_reserved_namespace(m.id)) {
        return refuse(fmt::format("id {} is a namespace no mod may claim", m.id));
    }
    // Shared by dependencies, incompatible, discouraged and load_before, so an id obeys the same
    // form in all four places.
    auto check_dependency_id = [](std::string const& id) -> Result<void> {
        if (!is_plain_id(id) || is_windows_device_name(id)) {
            return refuse(fmt::format("invalid dependency id {}", base::quoted_text(id)));
        }
        return {};
    };
    for (auto const& [id, _] : m.dependencies) {
        TRY(check_dependency_id(id));
    }
    // The list holds pointers so that the two maps are not copied.
    for (auto const* rules : {&m.incompatible, &m.discouraged}) {
        for (auto const& [id, _] : *rules) {
            TRY(check_dependency_id(id));
        }
    }
    for (auto const& id : m.load_before) {
        TRY(check_dependency_id(id));
    }
    // A reason of 512 bytes passes and one of 513 is refused. The url must be https, which is
    // stricter than is_web_link, where http also passes.
    auto check_rule_texts = [](std::string const& id, std::optional<std::string> const& reason,
                               std::optional<std::string> const& url) -> Result<void> {
        if (reason && reason->size() > 512) {
            return refuse(fmt::format("rule for {}: reason over 512 bytes", id));
        }
        if (url && !url->starts_with("https://")) {
            return refuse(fmt::format("rule for {}: url is not https://", id));
        }
        return {};
    };
    for (auto const* rules : {&m.incompatible, &m.discouraged}) {
        for (auto const& [id, rule] : *rules) {
            // A bare version requirement has no reason or url, so only the details form is looked
            // at.
            if (auto const* details = std::get_if<RuleDetails>(&rule.form)) {
                TRY(check_rule_texts(id, details->reason, details->url));
            }
        }
    }
    for (auto const& [id, dependency] : m.dependencies) {
        if (auto const* details = std::get_if<DependencyDetails>(&dependency.form)) {
            TRY(check_rule_texts(id, details->reason, details->url));
        }
    }
    return {};
}

// Turns a bridge id into the form compared for clashes: "Ore-Bank" and "ore_bank" both give
// "ore_bank".
std::string accessor_name(std::string_view id) {
    std::string name(id);
    std::replace(name.begin(), name.end(), '-', '_');
    return base::ascii_lower(name);
}

Result<void> check_native_section(Manifest const& m, Native const& native) {
    // One set for bridges, states, mixins, loops and, further down, modules, so an id may be used
    // once across all five kinds. A bridge and a module both named "pump" are refused.
    std::set<std::string> ids;
    // Trimming serves only the blank test; the id goes into the set as written, so "pump" and
    // "pump " count as different.
    auto add_id = [&](std::string const& id) { return !base::trim_white_space(id).empty() && ids.insert(id).second; };
    bool rows_ok = true;
    for (auto const& row : native.bridge) {
        // After the first bad id the short circuit stops further inserts and leaves the set
        // incomplete. That does no harm, because the function returns before the modules use it.
        rows_ok = rows_ok && add_id(row.id);
    }
    for (auto const& row : native.state) {
        rows_ok = rows_ok && add_id(row.id);
    }
    for (auto const& row : native.mixin) {
        rows_ok = rows_ok && add_id(row.id);
    }
    for (auto const& row : native.loop) {
        rows_ok = rows_ok && add_id(row.id);
    }
    if (!rows_ok) {
        return refuse("empty or duplicate mixin, bridge, state or loop id");
    }
    std::map<std::string, std::string> accessors;
    for (auto const& bridge : native.bridge) {
        auto place = fmt::format("{}:{}", m.id, bridge.id);
        if (has_non_id_char(bridge.id)) {
            return refuse(mixin_invalid_text({place, "id", "a bridge id is ASCII letters, digits, `_` and `-`"}));
        }
        // Ids that differ as texts can still share an accessor name, which the set above can't
        // catch. When emplace finds the name taken, `at` points to the earlier bridge, whose id
        // goes into the message.
        auto [at, fresh] = accessors.emplace(accessor_name(bridge.id), bridge.id);
        if (!fresh) {
            return refuse(mixin_invalid_text(
                {place, "id", fmt::format("it gives the same accessor name as bridge `{}`", at->second)}));
        }
    }
    for (auto const& module : native.module) {
        if (!add_id(module.id)) {
            return refuse("empty or duplicate module id");
        }
        // A result from check_entry_name means the path was refused.
        if (check_entry_name(module.file)) {
            return refuse("module file must be a plain path");
        }
        if (!is_identifier(module.name)) {
            return refuse("module name must be an identifier");
        }
        if (check_entry_name(module.source) || !is_source_file(module.source)) {
            return refuse("module source must be a file under src/");
        }
        // Visibility may be left out; when given, it must match one of the two spellings exactly.
        if (module.visibility && *module.visibility != "pub" && *module.visibility != "pub(crate)") {
            return refuse("module visibility must be pub or pub(crate)");
        }
    }
    // The mod's own version is required to be non-empty here, for native mods. Both revisions must
    // be full 40-digit hashes, so a branch name or a shortened hash is refused.
    if (m.version.empty() || native.game.empty() || !is_commit_revision(native.varneth) ||
        !is_commit_revision(native.mixins)) {
        return refuse("native requires game and exact revisions");
    }
    return {};
}

Result<void> check_presentation(Manifest const& m) {
    // Compared as text, so "0.2.0" is refused as well. This message goes through fail and carries
    // no file label.
    if (m.api != "0.2") {
        return fail("unsupported content API {}; this Varneth reads 0.2", m.api);
    }
    // Both limits are inclusive: 64 keys and 8192 bytes pass. The size is counted by
    // properties_size, not taken from the length of the TOML text.
    std::size_t size = properties_size(m.properties);
    if (m.properties.size() > 64 || size > 8192) {
        return refuse(fmt::format("[properties] holds at most 64 keys and 8192 bytes; this one has {} keys and {} bytes",
                                  m.properties.size(), size));
    }
    // Whatever kind of mod: every entry is `registries`, so one entry is exactly the list.
    if (m.capabilities.size() != 1) {
        return refuse("a content mod has capabilities = [\"registries\"]");
    }
    // The pairs hold pointers to optionals: `*link` asks whether the link was written at all,
    // `**link` is its text. An absent link passes.
    for (auto [key, link] : {std::pair{"license_url", &m.license_url}, std::pair{"homepage", &m.homepage},
                             std::pair{"issues", &m.issues}}) {
        if (*link && !is_web_link(**link)) {
            return refuse(fmt::format("{} is an http(s) link of at most 2048 characters", key));
        }
    }
    if (m.ported_from) {
        auto const& from = *m.ported_from;
        for (auto const* text : {&from.id, &from.version, &from.license}) {
            // The limit counts the text as written, with surrounding white space, while the blank
            // test ignores that space.
            if (is_blank(*text) || text->size() > 256) {
                return refuse("ported_from needs id, version and license, each at most 256 bytes");
            }
        }
        if (!is_web_link(from.url)) {
            return refuse("ported_from url is an http(s) link of at most 2048 characters");
        }
    }
    // Starts with the mod's own id, which it owns without listing. A manifest that lists its own
    // id again is therefore refused as listed twice.
    std::set<std::string> namespaces{m.id};
    for (auto const& ns : m.namespaces) {
        bool plain = !ns.empty() && ns.size() <= 64 && std::all_of(ns.begin(), ns.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        });
        if (!plain) {
            return refuse(fmt::format("namespace {} is not [a-z0-9_.-]{{1,64}}", base::quoted_text(ns)));
        }
        // front() and back() need a non-empty text, which the test above has ensured. "a.b"
        // passes, while ".a" and "a." are refused.
        if (ns.front() == '.' || ns.back() == '.') {
            return refuse(fmt::format("namespace {} starts or ends with a dot", base::quoted_text(ns)));
        }
        if (is_reserved_namespace(ns)) {
            return refuse(fmt::format("namespace {} is not a mod's to claim (only to add to its tags)", ns));
        }
        if (!namespaces.insert(ns).second) {
            return refuse(fmt::format("namespace {} is listed twice", ns));
        }
    }
    return {};
}

}  // namespace

// ASCII only and no leading digit: "slot_1" passes, "1slot" and "slot-1" do not. Keywords are not
// looked for.
bool is_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Hexadecimal digits must be in lower case; the same hash in capitals is refused.
bool is_commit_revision(std::string_view text) {
    return text.size() == 40 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_blank(std::string_view text) { return base::trim_white_space(text).empty(); }

bool has_non_id_char(std::string_view text) {
    return !std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Counts the bytes of each key plus its value: 1 for a boolean, 8 for an integer or float, the
// length for a text. For example speed = 1.5, on = true and name = "abc" give 13 + 3 + 7 = 23.
std::size_t properties_size(std::map<std::string, Property> const& properties) {
    std::size_t size = 0;
    for (auto const& [key, value] : properties) {
        size += key.size();
        if (std::holds_alternative<bool>(value)) {
            size += 1;
        } else if (auto const* text = std::get_if<std::string>(&value)) {
            size += text->size();
        } else {
            size += 8;
        }
    }
    return size;
}

// Finds the first mixin row whose target starts in a dependency. The pointer refers into the given
// manifest, so it is valid only while that record lives unchanged; null means there is no such row
// or no [native] section.
Mixin const* mixin_target_in_dependency(Manifest const& manifest) {
    if (!manifest.native) {
        return nullptr;
    }
    for (auto const& row : manifest.native->mixin) {
        // The part before the first "::", so "other::pump::run" gives "other". Without "::" find
        // returns npos and substr takes the whole target. The whole segment must equal the id, so
        // dependency "oth" does not match.
        std::string_view segment = std::string_view(row.target).substr(0, row.target.find("::"));
        for (auto const& [id, _] : manifest.dependencies) {
            std::string underscored = id;
            std::replace(underscored.begin(), underscored.end(), '-', '_');
            if (segment == underscored) {
                return &row;
            }
        }
    }
    return nullptr;
}

// Returns nothing when the mod may add a file at this path, else the message. The path is split at
// its first two slashes: "data/demo/tags/x.json" gives root "data", namespace "demo" and rest
// "tags/x.json". Without a slash, namespace and rest stay empty.
std::optional<std::string> check_entry_namespace(std::string_view path, Manifest const& manifest) {
    std::size_t first = path.find('/');
    std::string_view root = path.substr(0, first);
    std::string_view ns;
    std::string_view rest;
    if (first != std::string_view::npos) {
        std::size_t second = path.find('/', first + 1);
        ns = path.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
        rest = second == std::string_view::npos ? std::string_view{} : path.substr(second + 1);
    }
    // The mod's own namespaces are open under whatever root; the exceptions after this are each
    // tied to one root.
    if (ns == manifest.id || std::find(manifest.namespaces.begin(), manifest.namespaces.end(), ns) != manifest.namespaces.end()) {
        return std::nullopt;
    }
    constexpr std::string_view s_poi = "tags/block/villager_secondary_poi/";
    if (root == "data" && ns == "varneth" && rest.starts_with(s_poi) && rest.ends_with(".json")) {
        // Cuts the job name out between the folder and the 5 bytes of ".json". The prefix ends in
        // a slash, so it can't overlap the suffix and the length can't wrap below zero. A slash in
        // the name fails the character test, which rules out subfolders.
        std::string_view job = rest.substr(s_poi.size(), rest.size() - s_poi.size() - 5);
        if (!job.empty() && std::all_of(job.begin(), job.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            })) {
            return std::nullopt;
        }
    }
    if (root == "assets" && ns == "minecraft" && rest.starts_with("atlases/")) {
        return std::nullopt;
    }
    if (root == "data" && (ns == "minecraft" || ns == "c") && rest.starts_with("tags/")) {
        return std::nullopt;
    }
    return fmt::format("{}: a mod adds files in its own namespaces ({}/{}/ and those listed in namespaces), to vanilla "
                       "and convention (c) tags, to the villagers' work-block tags "
                       "(data/varneth/tags/block/villager_secondary_poi/<job>.json, <job> of [a-z0-9_]), or to "
                       "vanilla's atlases",
                       path, root, manifest.id);
}

// A [wasm] section with built_with does not count as code, so read_package_manifest then expects
// neither Cargo.toml nor src.
bool declares_code(Manifest const& manifest) {
    return manifest.native.has_value() || (manifest.wasm && !manifest.wasm->built_with);
}

// Codes 0 and 1 are the ones read_package_manifest uses. Any code outside 0 to 4 gives the digest
// message.
std::string_view wasm_failure_text(int code) {
    switch (code) {
    case 0: return "[wasm] is declared but the package has no mod.wasm";
    case 1: return "mod.wasm needs a [wasm] section";
    case 2: return "mod.wasm exceeds 64 MiB";
    case 3: return "mod.wasm is not a WebAssembly file";
    case 4: return "mod.wasm is not a valid shared group member";
    default: return "mod.wasm doesn't match its [wasm] sha512";
    }
}

Result<Manifest> check_manifest(std::string_view text) {
    auto read = manifest_from_text(text);
    if (!read) {
        return fail(diagnose(text, read.error()));
    }
    Manifest const& m = *read;
    TRY(check_internals(m));
    TRY(check_id_and_relations(m));
    // Both ends are allowed, and 4096 MiB is exactly 4 GiB. An absent value passes.
    if (m.wasm_memory_mib && (*m.wasm_memory_mib < 1 || *m.wasm_memory_mib > 4096)) {
        return refuse(fmt::format("wasm_memory_mib {} is not 1 to 4096 (wasm32's 4 GiB)", *m.wasm_memory_mib));
    }
    if (m.native && m.wasm) {
        // Reached when both sections read well; diagnose handles the case where [native] does not.
        // The text from clash_result has its label already, so it goes through fail.
        return fail(clash_result(text));
    }
    // Empty lists stand in for a missing [native] section, so the two checks need no branch of
    // their own and the conditional binds to an existing list without a copy.
    static std::vector<Mixin> const s_no_rows;
    static std::vector<Loop> const s_no_loops;
    if (auto finding = check_mixin_rows(m.native ? m.native->mixin : s_no_rows, m.id)) {
        return refuse(mixin_invalid_text(*finding));
    }
    if (auto finding = check_loop_entries(m.native ? m.native->loop : s_no_loops, m.id)) {
        return refuse(loop_error_text(*finding));
    }
    if (auto const* row = mixin_target_in_dependency(m)) {
        return refuse(mixin_invalid_text({fmt::format("{}:{}", m.id, row->id), "target", "a mixin targets a game function"}));
    }
    if (m.native) {
        TRY(check_native_section(m, *m.native));
    }
    TRY(check_presentation(m));
    // Moves the record out of `read`, which `m` refers to, so this has to stay the last step.
    return std::move(*read);
}

Result<CheckedPackage> read_package_manifest(std::string_view text, std::optional<std::string> icon,
                                             PackageFilesPresent const& files) {
    auto manifest = TRY(check_manifest(text));
    bool code = declares_code(manifest);
    // Cargo.toml and src must both be present when the manifest declares code and both be absent
    // when it does not; having just one of them is refused either way.
    if (files.has_cargo_toml != code || files.has_src != code) {
        return fail("inconsistent code declaration ([native] or [wasm]) and source");
    }
    // Together with the next test this makes mod.wasm and the [wasm] section go hand in hand. The
    // contents of mod.wasm, including its digest, are not looked at here.
    if (files.has_mod_wasm && !manifest.wasm) {
        return fail(std::string(wasm_failure_text(1)));
    }
    if (manifest.wasm && !files.has_mod_wasm) {
        return fail(std::string(wasm_failure_text(0)));
    }
    return CheckedPackage{std::move(manifest), std::move(icon), {}};
}

}  // namespace varneth::mod_package::manifest
