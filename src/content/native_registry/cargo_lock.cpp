/*
 * Reads a Cargo.lock into a graph of registry and local packages, and compares, merges and
 * rewrites such graphs. Parsing files every package under its name, version and source, then
 * resolves each dependency reference to exactly one of those identities. The later functions work
 * on these resolved edges: a walk from a mod's root gives its closure, which is held against the
 * mod's own pins or used to collect edges the game's lock lacks. The check of the staged graph
 * takes those collected edges as an input, so they must be gathered before it runs. Text is
 * written from the TOML tables kept at parsing, not from the resolved edges.
 */
#include "content/native_registry/cargo_lock.hpp"

#include <toml++/toml.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "base/text.hpp"

namespace varneth::native_registry {

namespace {

// Empty text is not a number, which lets the callers read the first character afterwards.
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::uint64_t> version_number(std::string_view text, std::string_view part) {
    if (!is_digits(text)) {
        return fail("invalid {} version number \"{}\"", part, text);
    }
    if (text.size() > 1 && text.front() == '0') {
        return fail("invalid leading zero in {} version number", part);
    }
    // Nineteen digits reach at most 9999999999999999999, which is below 2 to the power of 64, so
    // the conversion below can neither overflow nor throw.
    if (text.size() > 19) {
        return fail("value of {} version number exceeds u64::MAX", part);
    }
    return static_cast<std::uint64_t>(std::stoull(std::string(text)));
}

// Yields one piece more than there are dots and keeps empty ones: "1..2" gives "1", "" and "2",
// and empty text gives a single empty piece. The callers rely on this to notice missing parts. The
// pieces are views into the given text and must not outlive it.
std::vector<std::string_view> dot_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return pieces;
        }
        start = dot + 1;
    }
}

// Checks the dot-separated identifiers of a pre-release or of build metadata. With numeric_zeros
// set, a number may start with zeros, so "007" passes as build metadata but not as a pre-release;
// "0" alone and words such as "0a" pass in both.
Result<void> check_identifiers(std::string_view text, std::string_view what, bool numeric_zeros) {
    for (auto piece : dot_pieces(text)) {
        if (piece.empty()) {
            return fail("empty identifier segment in {}", what);
        }
        for (char c : piece) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold for bytes beyond ASCII.
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
                return fail("unexpected character '{}' in {}", c, what);
            }
        }
        if (!numeric_zeros && is_digits(piece) && piece.size() > 1 && piece.front() == '0') {
            return fail("invalid leading zero in {} identifier", what);
        }
    }
    return {};
}

// Numbers below words, numbers by value (then length), words by bytes; a list that is
// a prefix of the other comes first.
int compare_identifiers(std::string_view a, std::string_view b) {
    auto left = dot_pieces(a);
    auto right = dot_pieces(b);
    for (std::size_t at = 0; at < std::min(left.size(), right.size()); ++at) {
        auto x = left[at];
        auto y = right[at];
        bool nx = is_digits(x);
        bool ny = is_digits(y);
        if (nx != ny) {
            return nx ? -1 : 1;
        }
        if (nx) {
            // Numbers are compared as text without leading zeros, so their length has no limit.
            // "9" against "10" is decided by the count of digits, and at equal counts byte order
            // is numeric order. For all zeros the search finds nothing and the minimum turns that
            // into an empty remainder.
            auto tx = x.substr(std::min(x.find_first_not_of('0'), x.size()));
            auto ty = y.substr(std::min(y.find_first_not_of('0'), y.size()));
            if (tx.size() != ty.size()) {
                return tx.size() < ty.size() ? -1 : 1;
            }
            if (auto c = tx.compare(ty); c != 0) {
                return c < 0 ? -1 : 1;
            }
            // Equal values with different zeros, such as "1" and "01", must not compare equal, or
            // two different versions would fall together as one key. The shorter text comes first.
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            continue;
        }
        if (auto c = x.compare(y); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    if (left.size() == right.size()) {
        return 0;
    }
    return left.size() < right.size() ? -1 : 1;
}

std::strong_ordering as_ordering(int c) {
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string dependency_list(std::set<LockIdentity> const& dependencies) {
    std::string out;
    for (auto const& each : dependencies) {
        out += (out.empty() ? "" : ", ") + each.name + " " + each.version.text();
    }
    return out;
}

// The checksum alone decides; dependencies and the stored table may differ between two locks that
// pin the same package.
bool same_checksum(LockEntry const& a, LockEntry const& b) { return a.checksum == b.checksum; }

// Only lowercase hex digits pass, so equal checksums are also equal as text.
bool is_checksum(std::string const& text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Turns the parser's exception into an error result, so callers handle malformed TOML like any
// other refusal.
Result<toml::table> parse_toml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (toml::parse_error const& error) {
        return fail("Cargo.lock: {}", error.description());
    }
}

// A dependency as a package entry writes it: a name, then optionally a version, then optionally a
// source. A part that is absent places no condition on the match.
struct Reference {
    std::string name;
    std::optional<LockVersion> version;
    std::optional<std::string> source;
};

// Accepts "log", "log 0.4.1" and "log 0.4.1 (source)". The source can only follow a version, and
// its parentheses are removed so that it compares directly with the source of an identity.
Result<Reference> parse_reference(std::string const& text) {
    auto words = base::split_white_space(text);
    if (words.empty() || words.size() > 3) {
        return fail("Cargo.lock: invalid dependency {}", text);
    }
    Reference reference{std::string(words[0]), std::nullopt, std::nullopt};
    if (words.size() >= 2) {
        auto version = LockVersion::parse(words[1]);
        if (!version) {
            return fail("Cargo.lock: dependency {}: {}", text, version.error());
        }
        reference.version = *version;
    }
    if (words.size() == 3) {
        auto word = words[2];
        if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
            return fail(std::string("Cargo.lock: invalid dependency source"));
        }
        reference.source = std::string(word.substr(1, word.size() - 2));
    }
    return reference;
}

bool matches(Reference const& reference, LockIdentity const& identity) {
    return identity.name == reference.name && (!reference.version || *reference.version == identity.version) &&
           (!reference.source || *reference.source == identity.source);
}

// Looks in both maps, as a dependency edge may lead to either kind of package. The pointer goes
// into the given graph and is valid only while that entry stays in place.
LockEntry const* entry_of(LockGraph const& lock, LockIdentity const& identity) {
    if (auto found = lock.registry.find(identity); found != lock.registry.end()) {
        return &found->second;
    }
    if (auto found = lock.local.find(identity); found != lock.local.end()) {
        return &found->second;
    }
    return nullptr;
}

std::vector<std::string> versions_named(LockMap const& map, std::string_view name) {
    std::vector<std::string> versions;
    for (auto const& [identity, entry] : map) {
        if (identity.name == name) {
            versions.push_back(identity.version.text());
        }
    }
    return versions;
}

std::string joined(std::vector<std::string> const& pieces, std::string_view separator) {
    std::string out;
    for (auto const& piece : pieces) {
        out += (out.empty() ? "" : std::string(separator)) + piece;
    }
    return out;
}

}  // namespace

Result<LockVersion> LockVersion::parse(std::string_view text) {
    LockVersion version;
    auto rest = text;
    // Build metadata is cut off before the pre-release because it may contain '-' itself. In
    // "1.0.0-rc.1+a-b" the build is "a-b", then the pre-release is "rc.1", and "1.0.0" remains;
    // cutting at '-' first would give wrong parts for "1.0.0+a-b".
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
        // A '+' with nothing behind it fails here as an empty segment, so an empty build field
        // always means that there was none. The same holds for the pre-release below.
        TRY(check_identifiers(version.build, "build metadata", true));
    }
    if (auto minus = rest.find('-'); minus != std::string_view::npos) {
        version.pre = std::string(rest.substr(minus + 1));
        rest = rest.substr(0, minus);
        TRY(check_identifiers(version.pre, "pre-release identifier", false));
    }
    auto parts = dot_pieces(rest);
    if (parts.size() != 3) {
        return fail("unexpected end of input while parsing version \"{}\"", text);
    }
    version.major = TRY(version_number(parts[0], "major"));
    version.minor = TRY(version_number(parts[1], "minor"));
    version.patch = TRY(version_number(parts[2], "patch"));
    return version;
}

std::string LockVersion::text() const {
    auto out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) {
        out += "-" + pre;
    }
    if (!build.empty()) {
        out += "+" + build;
    }
    return out;
}

// Orders by the three numbers, then the pre-release, then the build metadata, which takes part so
// that versions differing only there remain separate keys. This gives 1.0.0-rc.2 < 1.0.0-rc.10 <
// 1.0.0 < 1.0.0+a.
std::strong_ordering operator<=>(LockVersion const& a, LockVersion const& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) {
        return c;
    }
    // A release comes after its pre-releases.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto c = compare_identifiers(a.pre, b.pre); c != 0) {
        return as_ordering(c);
    }
    // The opposite of the pre-release rule: a version without build metadata comes before the same
    // version with it.
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return as_ordering(compare_identifiers(a.build, b.build));
}

// The source is part of the key, so a local package and a registry package of the same name and
// version are two entries, the local one with its empty source first.
std::strong_ordering operator<=>(LockIdentity const& a, LockIdentity const& b) {
    if (auto c = a.name <=> b.name; c != 0) {
        return c;
    }
    if (auto c = a.version <=> b.version; c != 0) {
        return c;
    }
    return a.source <=> b.source;
}

// Works in two passes, because a package may refer to one that stands later in the array. Any
// malformed package, foreign source, duplicate or unresolved reference refuses the whole lock.
Result<LockGraph> parse_cargo_lock(std::string_view text) {
    auto document = TRY(parse_toml(text));
    auto const* packages = document.get_as<toml::array>("package");
    if (!packages) {
        return fail(std::string("Cargo.lock: missing packages"));
    }
    LockGraph graph;
    // Each package's identity and its references, in array order, for the second pass.
    std::vector<std::pair<LockIdentity, std::vector<Reference>>> pending;
    for (auto const& node : *packages) {
        auto const* package = node.as_table();
        if (!package) {
            return fail(std::string("Cargo.lock: invalid package"));
        }
        auto const* name = package->get_as<std::string>("name");
        if (!name) {
            return fail("Cargo.lock: package missing {}", "name");
        }
        auto const* version_text = package->get_as<std::string>("version");
        if (!version_text) {
            return fail("Cargo.lock: package missing {}", "version");
        }
        auto version = LockVersion::parse(version_text->get());
        if (!version) {
            return fail("Cargo.lock: {}: {}", name->get(), version.error());
        }
        LockIdentity identity{name->get(), *version, ""};
        LockEntry entry;
        // The entry keeps its own copy of the table, fields unknown to this code included, so that
        // lock_text_with_packages can write the package back after the parsed document is gone.
        entry.table = std::make_shared<toml::table const>(*package);
        // A package without a source is local and keeps the empty source. A source that is present
        // must be the crates.io one exactly; any other string or type is refused, which keeps git
        // packages and other registries out of the graph.
        if (auto const* source = package->get("source")) {
            auto const* source_text = source->as_string();
            if (!source_text || source_text->get() != k_crates_io_source) {
                return fail("Cargo.lock: {} {}: only packages of the public crates.io registry are allowed",
                            identity.name, version->text());
            }
            identity.source = source_text->get();
            // Required for registry packages only; a checksum on a local package is not read and
            // its entry stays without one.
            auto const* checksum = package->get_as<std::string>("checksum");
            if (!checksum) {
                return fail("Cargo.lock: package missing {}", "checksum");
            }
            if (!is_checksum(checksum->get())) {
                return fail("Cargo.lock: {} {}: the checksum is not a valid crates.io registry checksum",
                            identity.name, version->text());
            }
            entry.checksum = checksum->get();
        }
        std::vector<Reference> references;
        if (auto const* dependencies = package->get("dependencies")) {
            auto const* list = dependencies->as_array();
            if (!list) {
                return fail(std::string("Cargo.lock: invalid dependencies"));
            }
            for (auto const& each : *list) {
                auto const* reference = each.as_string();
                if (!reference) {
                    return fail(std::string("Cargo.lock: invalid dependency reference"));
                }
                references.push_back(TRY(parse_reference(reference->get())));
            }
        }
        // The empty source decides the map. Later code relies on this split, such as the lookup by
        // source in the second pass.
        auto& map = identity.source.empty() ? graph.local : graph.registry;
        if (map.contains(identity)) {
            return fail("Cargo.lock: duplicate package {} {}", identity.name, version->text());
        }
        // The identity is copied into the map here, before the next line moves it into the pending
        // list.
        map.emplace(identity, std::move(entry));
        pending.emplace_back(std::move(identity), std::move(references));
    }
    for (auto const& [identity, references] : pending) {
        auto& entry = identity.source.empty() ? graph.local.at(identity) : graph.registry.at(identity);
        for (auto const& reference : references) {
            // The reference must fit exactly one package across both maps. With syn 1.0.0 and syn
            // 2.0.0 in the lock, "syn" counts two and is refused, while "syn 2.0.0" counts one; a
            // name that is not in the lock counts zero.
            std::optional<LockIdentity> found;
            std::size_t count = 0;
            for (auto const* map : {&graph.registry, &graph.local}) {
                for (auto const& [candidate, ignored] : *map) {
                    if (matches(reference, candidate)) {
                        found = candidate;
                        ++count;
                    }
                }
            }
            if (count != 1) {
                return fail("Cargo.lock: ambiguous or missing dependency {}", reference.name);
            }
            entry.dependencies.insert(*found);
        }
    }
    return graph;
}

// Replaces the registry packages of a lock and keeps its local packages and other top-level
// fields. The given packages should be registry ones, since a local one would be added beside the
// copy kept from the base.
Result<std::string> lock_text_with_packages(std::string_view base, LockMap const& packages) {
    auto document = TRY(parse_toml(base));
    auto* list = document.get_as<toml::array>("package");
    if (!list) {
        return fail(std::string("Cargo.lock: missing packages"));
    }
    toml::array kept;
    for (auto const& node : *list) {
        auto const* table = node.as_table();
        if (table && table->contains("source")) {
            continue;
        }
        kept.push_back(node);
    }
    for (auto const& [identity, entry] : packages) {
        // The table is written as it was parsed. Changes made to an entry's resolved dependencies,
        // as in share_local, do not show up in this text.
        kept.push_back(*entry.table);
    }
    // This replaces the array that the list pointer refers to, so the kept nodes had to be copied
    // first and the pointer must not be used afterwards.
    document.insert_or_assign("package", std::move(kept));
    std::ostringstream out;
    out << toml::toml_formatter(document, toml::toml_formatter::default_flags & ~toml::format_flags::indentation);
    return out.str() + "\n";
}

std::set<std::string> lock_package_names(LockMap const& packages) {
    std::set<std::string> names;
    for (auto const& [identity, entry] : packages) {
        names.insert(identity.name);
    }
    return names;
}

// Tells whether two graphs are equal once the generated package and the local edges to it are
// taken out of the later one. That graph is taken by value because it is edited here. Without a
// local package of the generated name the answer is false.
bool same_graph_after_sharing(LockGraph const& before, LockGraph after, std::string_view generated) {
    auto generated_at = std::ranges::find_if(after.local, [&](auto const& each) { return each.first.name == generated; });
    if (generated_at == after.local.end()) {
        return false;
    }
    // Copied before the erase, which invalidates the iterator, because the edges are removed by
    // this identity.
    auto identity = generated_at->first;
    after.local.erase(generated_at);
    for (auto& [key, entry] : after.local) {
        entry.dependencies.erase(identity);
    }
    auto equal = [](LockMap const& a, LockMap const& b) {
        // Identity, checksum and resolved edges count; the stored tables are left out, so a
        // reference written in another form makes no difference.
        return std::ranges::equal(a, b, [](auto const& x, auto const& y) {
            return x.first == y.first && x.second.checksum == y.second.checksum &&
                   x.second.dependencies == y.second.dependencies;
        });
    };
    return equal(before.registry, after.registry) && equal(before.local, after.local);
}

// Adds the pins that the target lacks. Where both have a package with the same checksum, the
// target's entry stays, its dependencies included. On a conflict the pins added before it remain
// in the target, so a caller should not go on using it after an error.
Result<void> merge_pins(LockMap& target, LockMap const& source) {
    for (auto const& [identity, entry] : source) {
        auto found = target.find(identity);
        if (found == target.end()) {
            target.emplace(identity, entry);
        } else if (!same_checksum(found->second, entry)) {
            return fail("Cargo.lock: conflicting pins for {} {}", identity.name, identity.version.text());
        }
    }
    return {};
}

// Walks the edges from the mod's local root and returns every identity reached, the root included.
// It does not enter local packages named in shared, so what can be reached only through them is
// left out.
Result<std::set<LockIdentity>> mod_closure(LockGraph const& lock, std::string_view mod, std::string_view root,
                                           std::set<std::string> const& shared) {
    auto start = std::ranges::find_if(lock.local, [&](auto const& each) { return each.first.name == root; });
    if (start == lock.local.end()) {
        return fail("{}: staged Cargo.lock has no mod root", mod);
    }
    std::set<LockIdentity> visited;
    std::vector<LockIdentity> stack{start->first};
    while (!stack.empty()) {
        auto identity = std::move(stack.back());
        stack.pop_back();
        // Inserting before following the edges ends cycles and keeps a package with several
        // dependents from being walked twice.
        if (!visited.insert(identity).second) {
            continue;
        }
        auto const* entry = entry_of(lock, identity);
        if (!entry) {
            continue;
        }
        for (auto const& dependency : entry->dependencies) {
            // Both conditions are needed: a registry package that happens to share a name with a
            // shared local package is still followed.
            if (dependency.source.empty() && shared.contains(dependency.name)) {
                continue;
            }
            stack.push_back(dependency);
        }
    }
    return visited;
}

// Each registry package the mod reaches must be pinned with the same name, version and source. If
// the staged lock has log 0.4.2 and the pins hold 0.4.1, the error names both; a package not
// pinned at all shows an empty list. Checksums are not compared here.
Result<void> check_mod_pins(LockGraph const& lock, std::string_view mod, std::string_view root,
                            std::set<std::string> const& shared, LockMap const& pins) {
    auto closure = TRY(mod_closure(lock, mod, root, shared));
    for (auto const& identity : closure) {
        if (identity.source.empty() || pins.contains(identity)) {
            continue;
        }
        return fail("{}: {} resolved to {}, but its own Cargo.lock pins [{}]", mod, identity.name,
                    identity.version.text(), joined(versions_named(pins, identity.name), ", "));
    }
    return {};
}

// Collects registry dependencies that a mod's own lock gives a package but the game's lock does
// not. If log has no dependencies in the game and depends on serde in the mod's lock, serde is
// added under log. The results of several mods can gather in one map, which check_pinned_graph
// then reads.
Result<void> collect_added_edges(LockGraph const& staged, std::string_view mod, std::string_view root,
                                 std::set<std::string> const& shared, LockGraph const& own, LockGraph const& game,
                                 AddedEdges& added) {
    // If the mod's own lock has no such root, the closure is empty and nothing is added. The same
    // absence in the staged lock is an error.
    auto own_closure = mod_closure(own, mod, root, shared).value_or(std::set<LockIdentity>{});
    auto staged_closure = TRY(mod_closure(staged, mod, root, shared));
    for (auto const& identity : staged_closure) {
        if (!own_closure.contains(identity)) {
            continue;
        }
        auto game_entry = game.registry.find(identity);
        auto own_entry = own.registry.find(identity);
        if (game_entry == game.registry.end() || own_entry == own.registry.end()) {
            continue;
        }
        auto& set = added[identity];
        for (auto const& dependency : own_entry->second.dependencies) {
            // Compared by name only, so a dependency the game has at another version is not an
            // added edge and gets no allowance in check_pinned_graph.
            bool known = std::ranges::any_of(game_entry->second.dependencies,
                                             [&](auto const& each) { return each.name == dependency.name; });
            if (!dependency.source.empty() && !known) {
                set.insert(dependency);
            }
        }
    }
    return {};
}

// Checks the staged graph in two steps: first that packages with a pinned name kept their identity
// and edges, then that every registry package is pinned with an unchanged checksum. New local
// packages whose name is not pinned pass both.
Result<void> check_pinned_graph(LockGraph const& pinned, LockGraph const& staged, LockGraph const& game,
                                AddedEdges const& added) {
    for (auto const* map : {&staged.registry, &staged.local}) {
        for (auto const& [identity, entry] : *map) {
            std::vector<std::pair<LockIdentity const*, LockEntry const*>> candidates;
            for (auto const* pinned_map : {&pinned.registry, &pinned.local}) {
                for (auto const& [candidate, candidate_entry] : *pinned_map) {
                    if (candidate.name == identity.name) {
                        candidates.emplace_back(&candidate, &candidate_entry);
                    }
                }
            }
            // No pin has this name. A registry package is caught by the second loop, while a local
            // one is accepted.
            if (candidates.empty()) {
                continue;
            }
            auto const* game_entry = entry_of(game, identity);
            auto const* extra = added.contains(identity) ? &added.at(identity) : nullptr;
            // One lock can hold several versions of a name, so it is enough that one candidate has
            // this exact identity and acceptable edges. A staged log 0.4.2 against a lone pin of
            // 0.4.1 matches none and is reported as moved.
            bool passes = std::ranges::any_of(candidates, [&](auto const& candidate) {
                if (*candidate.first != identity) {
                    return false;
                }
                if (game_entry) {
                    // For a package of the game, each staged edge must be in the game's entry or
                    // among the added ones. Edges of the game that are absent from the staged lock
                    // are tolerated.
                    return std::ranges::all_of(entry.dependencies, [&](auto const& dependency) {
                        return game_entry->dependencies.contains(dependency) || (extra && extra->contains(dependency));
                    });
                }
                // Outside the game's lock there is no such tolerance: the edges must equal the
                // pinned ones, neither more nor fewer.
                return entry.dependencies == candidate.second->dependencies;
            });
            if (passes) {
                continue;
            }
            std::vector<std::string> shown;
            for (auto const& [candidate, candidate_entry] : candidates) {
                shown.push_back(fmt::format("{} {}: {}", candidate->name, candidate->version.text(),
                                            dependency_list(candidate_entry->dependencies)));
            }
            return fail("Cargo.lock: game or pinned package {} moved or changed its dependency graph: [{}] -> [{}]",
                        identity.name, joined(shown, "; "), dependency_list(entry.dependencies));
        }
    }
    // A package whose name is pinned at another version was already refused above, so this lookup
    // mainly catches names that have no pin.
    for (auto const& [identity, entry] : staged.registry) {
        auto found = pinned.registry.find(identity);
        if (found == pinned.registry.end()) {
            return fail("Cargo.lock: {} moved from [{}] to {}; resolution is not pinned by a mod lock", identity.name,
                        joined(versions_named(game.registry, identity.name), ", "), identity.version.text());
        }
        if (!same_checksum(found->second, entry)) {
            return fail("Cargo.lock: checksum changed for {} {}", identity.name, identity.version.text());
        }
    }
    return {};
}

// Redirects pins from crates.io packages to the game's local packages of the same name and
// version. With a local serde 1.0.0 in the game, the registry pin of serde 1.0.0 goes and its
// dependents point to the local one; a pin of serde 1.0.1 stays untouched.
void share_local(LockMap& pinned, LockGraph const& game, std::set<std::string> const& names) {
    std::map<LockIdentity, LockIdentity> sharing;
    for (auto const& [identity, entry] : game.local) {
        if (names.contains(identity.name)) {
            auto registry_form = identity;
            registry_form.source = std::string(k_crates_io_source);
            sharing.emplace(std::move(registry_form), identity);
        }
    }
    for (auto const& [registry_form, local] : sharing) {
        pinned.erase(registry_form);
    }
    for (auto& [identity, entry] : pinned) {
        // Packages that the game's registry map also holds keep their edges as pinned.
        if (game.registry.contains(identity)) {
            continue;
        }
        // Set elements cannot be changed in place, so the edges are built anew and then swapped
        // in. The keys of the pinned map do not change, which keeps the iteration valid.
        std::set<LockIdentity> dependencies;
        for (auto const& dependency : entry.dependencies) {
            auto found = sharing.find(dependency);
            dependencies.insert(found == sharing.end() ? dependency : found->second);
        }
        entry.dependencies = std::move(dependencies);
    }
}

}  // namespace varneth::native_registry
