/*
 * Turns manifests into graph nodes and rules, checks them against each other and works out a load
 * order. `check_mod_dependencies` builds the records for one side and hands them to
 * `resolve_dependency_graph`; `resolve_mod_order` uses the same resolver for ordering alone. The
 * resolver first walks all dependencies, then all rules, collecting notes and ordering edges, and
 * only then places the nodes; the first failure ends it. User overrides are read separately by
 * `read_dependency_overrides` and passed in by the caller.
 */
#include "mod_package/manifest/dependencies.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/toml.hpp"
#include "base/toml_record.hpp"
#include "mod_package/manifest/entry_name.hpp"

namespace varneth::mod_package::manifest {

namespace {

// For states the resolver's own bookkeeping rules out. Bad input comes back as a
// `DependencyError`; this ends the process.
[[noreturn]] void graph_broken(char const* invariant) {
    std::fprintf(stderr, "%s\n", invariant);
    std::abort();
}

DependencyError error(DependencyError::Kind kind, std::string text) { return DependencyError{kind, std::move(text)}; }

// `Both` on either end fits; two single sides fit only when they are equal.
bool side_fits(index::Side wanted, index::Side side) { return wanted == index::Side::Both || side == index::Side::Both || wanted == side; }

// Accepts 1 to 64 characters from a-z, 0-9 and underscore, but no Windows device name, so `con`
// fails although its letters are allowed.
bool is_mod_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || is_windows_device_name(id)) {
        return false;
    }
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Each node's version parsed once per call.
class VersionCache {
public:
    explicit VersionCache(std::vector<ModNode> const& nodes) : m_nodes(nodes), m_parsed(nodes.size()) {}

    // Parses on first use and keeps a failure just like a success. A version that no check asks
    // for is not parsed, so an unreadable one does no harm there.
    Result<SemanticVersion> const& at(std::size_t node) {
        if (!m_parsed[node]) {
            m_parsed[node] = normalize_installed_version(m_nodes[node].version);
        }
        return *m_parsed[node];
    }

private:
    std::vector<ModNode> const& m_nodes;
    std::vector<std::optional<Result<SemanticVersion>>> m_parsed;
};

}  // namespace

std::string dependency_label(std::optional<std::string> const& reason, std::optional<std::string> const& url) {
    if (reason && url) {
        return fmt::format(" ({} {})", *reason, *url);
    }
    if (reason || url) {
        return fmt::format(" ({})", reason ? *reason : *url);
    }
    return "";
}

Result<SemanticVersion> normalize_installed_version(std::string_view text) {
    std::size_t end = text.find_first_of("-+");
    std::string core(text.substr(0, end));
    std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    // Dots are counted only before the first `-` or `+`. In "1-beta.2" the core "1" has none and
    // becomes "1.0.0", giving "1.0.0-beta.2"; counting the whole text would find one dot and give
    // "1.0-beta.2". A core with two or more dots goes to the parser unchanged.
    auto dots = std::count(core.begin(), core.end(), '.');
    if (dots == 0) {
        core += ".0.0";
    } else if (dots == 1) {
        core += ".0";
    }
    return SemanticVersion::parse(core + std::string(rest));
}

std::vector<NodeDependency> dependency_records(Manifest const& manifest, index::Side wanted) {
    std::vector<NodeDependency> records;
    for (auto const& [id, dependency] : manifest.dependencies) {
        DependencyDetails details = dependency.details();
        // A dependency of the other side leaves no record, so it is neither checked nor used for
        // ordering.
        if (!side_fits(wanted, details.side)) {
            continue;
        }
        records.push_back({id, details.version, details.reason, details.url, details.optional, details.side,
                           details.order});
    }
    return records;
}

// The order of the records matters: the resolver goes through them in turn, so it decides which
// failure is met first and how notes are sorted. `load_before` entries are not filtered by side,
// and their empty requirement is not consulted by the resolver.
std::vector<NodeRule> rule_records(Manifest const& manifest, index::Side wanted) {
    std::vector<NodeRule> records;
    auto add = [&](std::map<std::string, Rule> const& rules, RuleKind kind) {
        for (auto const& [id, rule] : rules) {
            RuleDetails details = rule.details();
            if (side_fits(wanted, details.side)) {
                records.push_back({id, details.version, details.reason, details.url, kind});
            }
        }
    };
    add(manifest.incompatible, RuleKind::Incompatible);
    add(manifest.discouraged, RuleKind::Discouraged);
    for (auto const& id : manifest.load_before) {
        records.push_back({id, VersionRequirement(), std::nullopt, std::nullopt, RuleKind::LoadBefore});
    }
    return records;
}

Result<Resolution, DependencyError> resolve_dependency_graph(std::vector<ModNode> const& nodes,
                                                             std::vector<std::vector<NodeRule>> const& rules,
                                                             DependencyOverrides const* overrides,
                                                             bool ordering_only) {
    using Kind = DependencyError::Kind;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t at = 0; at < nodes.size(); ++at) {
        // Edges name their target by id, so two nodes with one id would make them ambiguous.
        if (!index.emplace(nodes[at].id, at).second) {
            return tl::unexpected(error(Kind::DuplicateId, fmt::format("Duplicate mod id {}", nodes[at].id)));
        }
    }
    auto find = [&](std::string const& id) -> std::optional<std::size_t> {
        auto found = index.find(id);
        return found == index.end() ? std::nullopt : std::optional(found->second);
    };
    // The lookup knows only the pair of ids. One override therefore covers the dependency on that
    // mod as well as every rule against it.
    auto action_for = [&](std::string const& mod, std::string const& target) -> std::optional<OverrideAction> {
        if (!overrides) {
            return std::nullopt;
        }
        auto table = overrides->find(mod);
        if (table == overrides->end()) {
            return std::nullopt;
        }
        auto action = table->second.find(target);
        return action == table->second.end() ? std::nullopt : std::optional(action->second);
    };

    Resolution resolution;
    // `before[at]` lists the positions that must be placed ahead of `at`. An edge may appear
    // twice, from a dependency and a rule; that changes nothing, as placing only asks whether each
    // one is placed.
    std::vector<std::vector<std::size_t>> before(nodes.size());
    VersionCache versions(nodes);
    auto note = [&](std::string const& mod, std::string const& target, std::optional<std::size_t> found,
                    std::optional<std::string> const& reason, std::optional<std::string> const& url, NoteKind kind) {
        resolution.notes.push_back({mod, target, found ? std::optional(nodes[*found].version) : std::nullopt, reason,
                                    url, kind});
    };
    // Call only after `versions.at(found)` has failed, because it takes the error out of that
    // result.
    auto unreadable = [&](std::string const& mod, std::string const& target, std::size_t found) {
        return error(Kind::InstalledVersionUnreadable,
                     fmt::format("{}: dependency {}: invalid installed version {}: {}", mod, target,
                                 nodes[found].version, versions.at(found).error()));
    };

    for (std::size_t at = 0; at < nodes.size(); ++at) {
        ModNode const& node = nodes[at];
        for (auto const& dependency : node.dependencies) {
            auto target = find(dependency.id);
            if (!ordering_only) {
                // Comes before the lookup result is judged, so an overridden dependency may even
                // be missing. Either action skips the version check and the ordering edge too;
                // they differ only in the kind of note.
                if (auto action = action_for(node.id, dependency.id)) {
                    note(node.id, dependency.id, target, dependency.reason, dependency.url,
                         *action == OverrideAction::Drop ? NoteKind::Dropped : NoteKind::Downgraded);
                    continue;
                }
            }
            std::string label = dependency_label(dependency.reason, dependency.url);
            if (!target) {
                if (dependency.optional) {
                    continue;
                }
                return tl::unexpected(error(Kind::MissingDependency, fmt::format("{} requires missing mod {}{}",
                                                                                 node.id, dependency.id, label)));
            }
            // Runs in both modes and ahead of the version check. An optional dependency that is
            // present must pass it as well.
            if (node.needs_api && (!node.provides_api || !nodes[*target].provides_api)) {
                return tl::unexpected(error(Kind::TargetWithoutApi,
                                            fmt::format("{} depends on {}, which has no [api] package{}", node.id,
                                                        dependency.id, label)));
            }
            if (ordering_only) {
                before[at].push_back(*target);
                continue;
            }
            auto const& version = versions.at(*target);
            if (!version) {
                return tl::unexpected(unreadable(node.id, dependency.id, *target));
            }
            if (!dependency.requirement.matches(*version)) {
                return tl::unexpected(error(Kind::VersionNotSatisfied,
                                            fmt::format("{} requires {} {}, but installed version is {}{}", node.id,
                                                        dependency.id, dependency.requirement.text(),
                                                        nodes[*target].version, label)));
            }
            // `Order::None` adds no edge: the version has been checked, but the two mods may load
            // either way round.
            if (dependency.order == Order::After) {
                before[at].push_back(*target);
            } else if (dependency.order == Order::Before) {
                before[*target].push_back(at);
            }
        }
    }

    // A separate pass, so a failing dependency of a late node is reported before a broken rule of
    // an early one. `ordering_only` is not consulted here; `resolve_mod_order` passes no rules.
    for (std::size_t at = 0; at < nodes.size() && at < rules.size(); ++at) {
        ModNode const& node = nodes[at];
        for (auto const& rule : rules[at]) {
            auto target = find(rule.id);
            bool fatal = rule.kind == RuleKind::Incompatible;
            // The override is noted even when the target is absent. `Drop` ends the rule, and an
            // overridden `LoadBefore` loses its edge under either action. A softened
            // `Incompatible` still has its range checked: if b 1.0.0 is installed and the rule
            // says ^1, a `Downgraded` note is followed by a `Discouraged` one.
            if (auto action = action_for(node.id, rule.id)) {
                note(node.id, rule.id, target, rule.reason, rule.url,
                     *action == OverrideAction::Drop ? NoteKind::Dropped : NoteKind::Downgraded);
                if (*action == OverrideAction::Drop || !target || rule.kind == RuleKind::LoadBefore) {
                    continue;
                }
                fatal = false;
            } else {
                if (!target) {
                    continue;
                }
                if (rule.kind == RuleKind::LoadBefore) {
                    before[*target].push_back(at);
                    continue;
                }
            }
            auto const& version = versions.at(*target);
            // Even a rule that could only give a note fails on an unreadable version, since its
            // range cannot be tested.
            if (!version) {
                return tl::unexpected(unreadable(node.id, rule.id, *target));
            }
            // The reverse of a dependency: here a match is the bad case.
            if (!rule.requirement.matches(*version)) {
                continue;
            }
            if (fatal) {
                return tl::unexpected(error(Kind::Incompatible,
                                            fmt::format("{} is incompatible with {} {}{}", node.id, rule.id,
                                                        nodes[*target].version,
                                                        dependency_label(rule.reason, rule.url))));
            }
            note(node.id, rule.id, target, rule.reason, rule.url, NoteKind::Discouraged);
        }
    }

    std::vector<bool> placed(nodes.size(), false);
    // Each round rescans from position 0 and places the first node whose predecessors are all
    // placed, so mods without edges between them keep their input order as far as possible. For a,
    // b, c where a needs c, the rounds place b, c and then a.
    while (resolution.order.size() < nodes.size()) {
        std::optional<std::size_t> next;
        for (std::size_t at = 0; at < nodes.size() && !next; ++at) {
            if (placed[at]) {
                continue;
            }
            bool ready = true;
            for (std::size_t first : before[at]) {
                ready = ready && placed[first];
            }
            if (ready) {
                next = at;
            }
        }
        if (next) {
            placed[*next] = true;
            resolution.order.push_back(*next);
            continue;
        }
        // No node is ready, so each unplaced one waits for another unplaced one, and following
        // those links must come back to a visited node. The start may lie outside the cycle: if x
        // needs a, a needs b and b needs a, the walk is x, a, b, a. Cutting at the first visit to
        // a drops x and prints "a -> b -> a". A mod that needs itself gives "a -> a".
        std::optional<std::size_t> start;
        for (std::size_t at = 0; at < nodes.size() && !start; ++at) {
            if (!placed[at]) {
                start = at;
            }
        }
        if (!start) {
            graph_broken("unfinished node");
        }
        std::vector<std::size_t> walk;
        std::size_t at = *start;
        for (;;) {
            if (auto seen = std::find(walk.begin(), walk.end(), at); seen != walk.end()) {
                std::vector<std::string> ids;
                for (auto it = seen; it != walk.end(); ++it) {
                    ids.push_back(nodes[*it].id);
                }
                ids.push_back(nodes[at].id);
                return tl::unexpected(
                    error(Kind::Cycle, fmt::format("Mod dependency cycle: {}", fmt::join(ids, " -> "))));
            }
            walk.push_back(at);
            auto step = std::find_if(before[at].begin(), before[at].end(), [&](std::size_t p) { return !placed[p]; });
            if (step == before[at].end()) {
                graph_broken("unfinished dependency");
            }
            at = *step;
        }
    }
    return resolution;
}

Result<Resolution, DependencyError> check_mod_dependencies(std::vector<Manifest> const& manifests, index::Side wanted,
                                                           DependencyOverrides const& overrides) {
    std::vector<ModNode> nodes;
    std::vector<std::vector<NodeRule>> rules;
    for (auto const& manifest : manifests) {
        // Code means a native or a wasm part. Such a mod both provides an API and needs one from
        // its dependencies; a mod without code may depend on either sort.
        bool code = manifest.native.has_value() || manifest.wasm.has_value();
        nodes.push_back({manifest.id, manifest.version, dependency_records(manifest, wanted), code, code});
        // Rules are matched to nodes by position, so both lists must grow together. The resulting
        // order then indexes `manifests` too.
        rules.push_back(rule_records(manifest, wanted));
    }
    return resolve_dependency_graph(nodes, rules, &overrides, false);
}

Result<Resolution, DependencyError> resolve_mod_order(std::vector<ModNode> const& nodes) {
    return resolve_dependency_graph(nodes, {}, nullptr, true);
}

// The reference points into the argument, so the error must outlive its use.
std::string const& format_dependency_error(DependencyError const& error) { return error.text; }

Result<DependencyOverrides> read_dependency_overrides(std::filesystem::path const& folder) {
    auto path = folder / "dependency-overrides.toml";
    auto text = base::read_file_if_exists(path, base::k_record_file_limit, FailureText::ReasonOnly);
    // Two levels: the outer failure is a file that could not be read, the inner empty value a file
    // that is not there.
    if (!text) {
        return fail("{}: {}", path.string(), text.error());
    }
    if (!*text) {
        return DependencyOverrides{};
    }
    if (!base::is_valid_utf8(**text)) {
        return fail("{}: stream did not contain valid UTF-8", path.string());
    }
    auto document = base::toml::parse(**text);
    if (!document) {
        return fail("{}: {}", path.string(), document.error().message);
    }
    // Every value is read before any id is judged, as one reading of the whole file.
    DependencyOverrides overrides;
    for (auto const& table : document->entries) {
        auto const* entries = table.value.as_table();
        if (!entries) {
            return fail("{}: `{}` must be a table of mod ids", path.string(), table.key);
        }
        // Creates the entry even for an empty table, so its id is still judged below.
        auto& actions = overrides[table.key];
        for (auto const& entry : entries->entries) {
            auto action = read_override(entry.value);
            if (!action) {
                auto error = base::toml::under_key(action.error(), entry.key, entry.value);
                // Set before printing, which quotes the offending line.
                error.source = **text;
                auto printed = error.printed();
                if (printed.ends_with('\n')) printed.pop_back();
                return fail("{}: {}", path.string(), printed);
            }
            actions[entry.key] = *action;
        }
    }
    // Goes by sorted id, not by file order, and judges a mod before its targets. One bad id
    // rejects the whole file.
    for (auto const& [mod, actions] : overrides) {
        if (!is_mod_id(mod)) {
            return fail("{}: invalid dependency override mod id {}", path.string(), mod);
        }
        for (auto const& [target, action] : actions) {
            if (!is_mod_id(target)) {
                return fail("{}: invalid dependency override mod id {}", path.string(), target);
            }
        }
    }
    return overrides;
}

}  // namespace varneth::mod_package::manifest
