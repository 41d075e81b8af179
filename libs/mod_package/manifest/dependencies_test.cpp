/*
 * Checks the resolver, its rules and overrides, and the reading of the overrides file. Small
 * builders make nodes and rules with harmless defaults, so a case spells out only what it is
 * about. `order_of` flattens a resolution into text, which lets load orders and error sentences
 * stand in the same table.
 */
#include "mod_package/manifest/dependencies.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package::manifest {
namespace {

// A range that does not parse throws here and fails the test at once.
VersionRequirement requirement(std::string_view text) { return VersionRequirement::parse(text).value(); }

NodeDependency needs(std::string id, std::string_view range = "*", Order order = Order::After) {
    NodeDependency dependency;
    dependency.id = std::move(id);
    dependency.requirement = requirement(range);
    dependency.order = order;
    return dependency;
}

// Both API flags are off, so the API check stays out of play unless a test sets them.
ModNode node(std::string id, std::vector<NodeDependency> dependencies = {}, std::string version = "1.0.0") {
    return ModNode{std::move(id), std::move(version), std::move(dependencies), false, false};
}

NodeRule rule(std::string id, RuleKind kind, std::string_view range = "*") {
    return NodeRule{std::move(id), requirement(range), std::nullopt, std::nullopt, kind};
}

// Positions are turned back into ids, so `nodes` must be the list that was resolved. No nodes give
// an empty string.
std::string order_of(Result<Resolution, DependencyError> const& outcome, std::vector<ModNode> const& nodes) {
    if (!outcome) {
        return outcome.error().text;
    }
    std::string out;
    for (std::size_t at : outcome->order) {
        out += (out.empty() ? "" : " ") + nodes[at].id;
    }
    return out;
}

TEST(Dependencies, ChecksAndOrdersTheGraph) {
    NodeDependency with_reason = needs("lib");
    with_reason.reason = "for its blocks";
    NodeDependency optional = needs("absent");
    optional.optional = true;
    struct Case {
        char const* label;
        std::vector<ModNode> nodes;
        std::string expected;
    };
    // "1" satisfies ^1.0 because it is read as 1.0.0, while 2.0.0-beta is refused by >=1.0
    // although its number is higher. The message quotes the version as the manifest writes it. The
    // cycle starts at the first node that could not be placed and names it again at the end.
    Case const cases[] = {
        {"no nodes", {}, ""},
        {"no edges keep the input order", {node("a"), node("b"), node("c")}, "a b c"},
        {"an edge from the last to the first", {node("a", {needs("c")}), node("b"), node("c")}, "b c a"},
        {"a twice", {node("a"), node("b"), node("a")}, "Duplicate mod id a"},
        {"a missing optional dependency", {node("a", {optional})}, "a"},
        {"a missing dependency with a reason", {node("a", {with_reason})},
         "a requires missing mod lib (for its blocks)"},
        {"a version written 1", {node("a", {needs("b", "^1.0")}), node("b", {}, "1")}, "b a"},
        {"a version of four numbers", {node("a", {needs("b", "^1.0")}), node("b", {}, "1.2.3.4")},
         "a: dependency b: invalid installed version 1.2.3.4: "},
        {"a pre-release", {node("a", {needs("b", ">=1.0")}), node("b", {}, "2.0.0-beta")},
         "a requires b >=1.0, but installed version is 2.0.0-beta"},
        {"order before", {node("a", {needs("b", "*", Order::Before)}), node("b")}, "a b"},
        {"order none", {node("b"), node("a", {needs("b", "*", Order::None)})}, "b a"},
        {"a cycle", {node("a", {needs("b")}), node("b", {needs("c")}), node("c", {needs("a")})},
         "Mod dependency cycle: a -> b -> c -> a"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::string outcome = order_of(resolve_dependency_graph(c.nodes, {}, nullptr, false), c.nodes);
        // An expectation ending in ": " is only a prefix; the rest is the version parser's own
        // wording.
        if (c.expected.ends_with(": ")) {
            EXPECT_TRUE(outcome.starts_with(c.expected)) << outcome;
        } else {
            EXPECT_EQ(outcome, c.expected);
        }
    }
    // Ordering alone puts every present dependency first, whatever its order says.
    std::vector<ModNode> before{node("a", {needs("b", "*", Order::Before)}), node("b")};
    EXPECT_EQ(order_of(resolve_mod_order(before), before), "b a");
    // The API check also runs when only ordering is asked for: `a` has both flags set and `b`
    // provides nothing.
    ModNode code = node("a", {needs("b")});
    code.needs_api = code.provides_api = true;
    std::vector<ModNode> without_api{code, node("b")};
    EXPECT_EQ(order_of(resolve_mod_order(without_api), without_api), "a depends on b, which has no [api] package");
}

TEST(Dependencies, AppliesRulesAndOverrides) {
    std::vector<ModNode> nodes{node("a", {needs("gone")}), node("b"), node("c")};
    // Each override meets a different case: `gone` is not installed, `b` falls under an
    // incompatibility and `c` under a load order.
    DependencyOverrides overrides{{"a", {{"gone", OverrideAction::Drop}, {"b", OverrideAction::Discourage},
                                         {"c", OverrideAction::Discourage}}}};
    // One list for three nodes: it belongs to `a` at position 0, and the other two have no rules.
    std::vector<std::vector<NodeRule>> rules{{rule("b", RuleKind::Incompatible, "^1"), rule("c", RuleKind::LoadBefore)}};
    auto outcome = resolve_dependency_graph(nodes, rules, &overrides, false);
    ASSERT_TRUE(outcome) << outcome.error().text;
    // Dependencies are noted before rules. `b` gets two notes because its softened rule still
    // matches 1.0.0, while `c` gets one, as its overridden load order is dropped. With no edges
    // left, the nodes keep their input order.
    std::vector<DependencyNote> expected{
        {"a", "gone", std::nullopt, std::nullopt, std::nullopt, NoteKind::Dropped},
        {"a", "b", "1.0.0", std::nullopt, std::nullopt, NoteKind::Downgraded},
        {"a", "b", "1.0.0", std::nullopt, std::nullopt, NoteKind::Discouraged},
        {"a", "c", "1.0.0", std::nullopt, std::nullopt, NoteKind::Downgraded},
    };
    EXPECT_EQ(outcome->notes, expected);
    EXPECT_EQ(order_of(outcome, nodes), "a b c");

    struct Case {
        char const* label;
        std::vector<NodeRule> rules;
        std::string expected;
    };
    Case const cases[] = {
        {"incompatible in range", {rule("b", RuleKind::Incompatible, "^1")}, "a is incompatible with b 1.0.0"},
        {"incompatible out of range", {rule("b", RuleKind::Incompatible, "^2")}, "b a c"},
        {"discouraged", {rule("b", RuleKind::Discouraged)}, "b a c"},
        {"load before", {rule("b", RuleKind::LoadBefore)}, "a b c"},
        {"load before a missing mod", {rule("x", RuleKind::LoadBefore)}, "b a c"},
    };
    // `b` stands ahead of `a` so that a working `LoadBefore` shows: the order turns from "b a c"
    // into "a b c". A rule that misses its range, only discourages or names an absent mod leaves
    // the input order alone.
    std::vector<ModNode> plain{node("b"), node("a"), node("c")};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // The empty first list is for `b`; the rules under test belong to `a` at position 1.
        std::vector<std::vector<NodeRule>> lists{{}, c.rules};
        EXPECT_EQ(order_of(resolve_dependency_graph(plain, lists, nullptr, false), plain), c.expected);
    }
}

TEST(Dependencies, ReadsTheOverridesFile) {
    testing::TempRoot temp;
    // No file has been written yet, and that counts as no overrides, not as a failure.
    EXPECT_TRUE(read_dependency_overrides(temp.path()).value().empty());
    std::string path = (temp.path() / "dependency-overrides.toml").string();
    struct Case {
        char const* label;
        std::string text;
        std::string expected;
    };
    // In a good outcome the number is the action's enumerator value, 0 for drop and 1 for
    // discourage. An id of 65 characters is one over the limit, and `con` is refused as a target
    // because it is a device name. Bad values are shown with their line and a marker under the
    // value.
    Case const cases[] = {
        {"drop and discourage", "[a]\nb = \"drop\"\nc = \"discourage\"\n", "a.b=0 a.c=1"},
        {"a capital letter", "[Mod]\nb = \"drop\"\n", path + ": invalid dependency override mod id Mod"},
        {"a hyphen", "[my-mod]\nb = \"drop\"\n", path + ": invalid dependency override mod id my-mod"},
        {"a device name", "[a]\ncon = \"drop\"\n", path + ": invalid dependency override mod id con"},
        {"a long id", "[a]\n" + std::string(65, 'x') + " = \"drop\"\n",
         path + ": invalid dependency override mod id " + std::string(65, 'x')},
        {"the one-entry table form", "[a]\nb = { drop = {} }\n", "a.b=0"},
        // The values are read first, so a bad word is named before a bad id.
        {"an unknown word", "[Mod]\nb = \"keep\"\n",
         path + ": TOML parse error at line 2, column 5\n  |\n2 | b = \"keep\"\n  |     ^^^^^^\n"
                "unknown variant `keep`, expected `drop` or `discourage`"},
        {"a number", "[a]\nb = 1\n",
         path + ": TOML parse error at line 2, column 5\n  |\n2 | b = 1\n  |     ^\nwanted string or table"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case replaces the same file; if the write fails, the test stops instead of reading
        // the text of the case before.
        ASSERT_TRUE(base::write_file_atomic(path, c.text));
        auto overrides = read_dependency_overrides(temp.path());
        std::string outcome;
        if (!overrides) {
            outcome = overrides.error();
        } else {
            for (auto const& [mod, actions] : *overrides) {
                for (auto const& [target, action] : actions) {
                    outcome += (outcome.empty() ? "" : " ") + mod + "." + target + "=" +
                               std::to_string(static_cast<int>(action));
                }
            }
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

}  // namespace
}  // namespace varneth::mod_package::manifest
