// The Cargo.lock model: every refusal of the parser, the seeded lock, and the graph
// checks that refuse a resolution moving what the game or a mod pinned.
#include "content/native_registry/cargo_lock.hpp"

#include <gtest/gtest.h>

namespace varneth::native_registry {
namespace {

// The repeated-letter sums are 64 lowercase characters, the one length and case the refusal table
// leaves open: 63 digits, 65 digits and capitals are all refused there. The second sum exists so
// that two packages can share an identity and differ in nothing but their checksum.
std::string const k_sum(64, 'a');
std::string const k_other_sum(64, 'b');
std::string const k_src = std::string(k_crates_io_source);

// `deps` is pasted as the raw inside of a TOML array, so the caller writes the quotes: passing
// "h", "k" with their quotes gives two references, while a bare 1 gives an integer. An empty
// string leaves the `dependencies` key out altogether.
std::string registry_package(std::string const& name, std::string const& version, std::string const& deps = "",
                             std::string const& sum = k_sum) {
    // The block ends in a newline, so blocks can be joined with `+`, and a key line added after
    // one lands in that same package's table.
    return "[[package]]\nname = \"" + name + "\"\nversion = \"" + version + "\"\nsource = \"" + k_src +
           "\"\nchecksum = \"" + sum + "\"\n" + (deps.empty() ? "" : "dependencies = [" + deps + "]\n");
}

// The version is fixed, so an identity meant to match one of these packages has to be built as
// `id(name, "0.1.0", false)`.
std::string local_package(std::string const& name, std::string const& deps = "") {
    return "[[package]]\nname = \"" + name + "\"\nversion = \"0.1.0\"\n" +
           (deps.empty() ? "" : "dependencies = [" + deps + "]\n");
}

// The source takes part in equality, so the `registry` flag matters: `id("b", "1.0.0")` and
// `id("b", "1.0.0", false)` are different keys and are found in different maps.
LockIdentity id(std::string name, std::string version, bool registry = true) {
    return {std::move(name), LockVersion::parse(version).value(), registry ? k_src : ""};
}

TEST(CargoLock, ParseRefusals) {
    struct Case {
        char const* what;
        std::string text;
        std::string error;
    };
    // Each row should break just one rule, so that its text can come from no other check. The row
    // with the source outside parentheses therefore also supplies package b, which keeps the
    // missing-dependency refusal out of play. The row with four words supplies no b, which shows
    // that the form of a reference is refused before it is looked up.
    std::vector<Case> const cases{
        {"no package key", "version = 4\n", "Cargo.lock: missing packages"},
        {"package as a table", "[package]\nname = \"a\"\n", "Cargo.lock: missing packages"},
        {"element not a table", "package = [1]\n", "Cargo.lock: invalid package"},
        {"no name", "[[package]]\nversion = \"1.0.0\"\n", "Cargo.lock: package missing name"},
        {"no version", "[[package]]\nname = \"a\"\n", "Cargo.lock: package missing version"},
        {"git source", "[[package]]\nname = \"a\"\nversion = \"1.0.0\"\nsource = \"git+https://x/a\"\n",
         "Cargo.lock: a 1.0.0: only packages of the public crates.io registry are allowed"},
        {"no checksum", "[[package]]\nname = \"a\"\nversion = \"1.0.0\"\nsource = \"" + k_src + "\"\n",
         "Cargo.lock: package missing checksum"},
        {"capital checksum", registry_package("a", "1.0.0", "", std::string(64, 'A')),
         "Cargo.lock: a 1.0.0: the checksum is not a valid crates.io registry checksum"},
        {"63 digits", registry_package("a", "1.0.0", "", std::string(63, 'a')),
         "Cargo.lock: a 1.0.0: the checksum is not a valid crates.io registry checksum"},
        {"65 digits", registry_package("a", "1.0.0", "", std::string(65, 'a')),
         "Cargo.lock: a 1.0.0: the checksum is not a valid crates.io registry checksum"},
        {"dependencies not an array", local_package("a") + "dependencies = \"b\"\n",
         "Cargo.lock: invalid dependencies"},
        {"reference not a string", local_package("a", "1"), "Cargo.lock: invalid dependency reference"},
        {"four words", local_package("a", "\"b 1.0.0 (x) y\""), "Cargo.lock: invalid dependency b 1.0.0 (x) y"},
        {"source not in parentheses", local_package("a", "\"b 1.0.0 x\"") + registry_package("b", "1.0.0"),
         "Cargo.lock: invalid dependency source"},
        {"twice", registry_package("a", "1.0.0") + registry_package("a", "1.0.0"),
         "Cargo.lock: duplicate package a 1.0.0"},
        {"ambiguous by name", local_package("a", "\"b\"") + registry_package("b", "1.0.0") +
                                  registry_package("b", "2.0.0"),
         "Cargo.lock: ambiguous or missing dependency b"},
        {"missing", local_package("a", "\"c\""), "Cargo.lock: ambiguous or missing dependency c"},
    };
    for (auto const& each : cases) {
        // All rows share the assertions below, so the trace is what names the failing row.
        SCOPED_TRACE(each.what);
        auto parsed = parse_cargo_lock(each.text);
        // A row that parses has no error to compare, so this ends the test at once; a wrong text
        // only fails its own row and the loop goes on.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), each.error);
    }
    // Only the prefix is compared for a bad version and for broken TOML, which leaves the wording
    // after it free to change. For the version the prefix must still name the package.
    EXPECT_TRUE(parse_cargo_lock("[[package]]\nname = \"a\"\nversion = \"1.x.0\"\n").error().starts_with(
        "Cargo.lock: a: "));
    EXPECT_TRUE(parse_cargo_lock("package = [\n").error().starts_with("Cargo.lock: "));
}

TEST(CargoLock, ReadsIdentitiesAndReferences) {
    // A source-less package with a checksum of any form, spaced references, and the
    // same name and version in both maps told apart by the source.
    auto text = local_package("root", "\"b  1.0.0   (" + k_src + ")\", \"c\"") + "checksum = \"XYZ\"\n" +
                registry_package("b", "1.0.0") + "[[package]]\nname = \"b\"\nversion = \"1.0.0\"\n" +
                registry_package("c", "0.3.0-rc.1+meta");
    auto lock = parse_cargo_lock(text);
    ASSERT_TRUE(lock) << lock.error();
    // The registry map holds b and c, the local map root and the second b. Neither b counts as a
    // duplicate of the other.
    EXPECT_EQ(lock->registry.size(), 2u);
    EXPECT_EQ(lock->local.size(), 2u);
    auto const& root = lock->local.at(id("root", "0.1.0", false));
    // The XYZ line belongs to root's table, yet the entry reports no checksum: for a package
    // without a source it is neither validated nor kept in this field.
    EXPECT_FALSE(root.checksum);
    // The full reference picks the registry b although a local b 1.0.0 exists too. The bare "c"
    // resolves because just one package has that name, and its pre-release and build metadata come
    // along in the identity.
    EXPECT_EQ(root.dependencies, (std::set<LockIdentity>{id("b", "1.0.0"), id("c", "0.3.0-rc.1+meta")}));
    // An empty package array is a valid lock, unlike a lock without the key.
    EXPECT_TRUE(parse_cargo_lock("package = []\n")->registry.empty());
}

TEST(CargoLock, VersionsOrderByPrecedenceThenBuild) {
    // Neighbours are chosen where a plain byte comparison would go wrong: beta.2 comes before
    // beta.11 because numeric parts compare as numbers, and 1.0.0 comes after its own
    // pre-releases. Build metadata only breaks ties, so 1.0.0+build.1 follows 1.0.0 and still
    // precedes 1.0.1.
    std::vector<std::string> ordered{"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta.2",
                                     "1.0.0-beta.11", "1.0.0", "1.0.0+build.1", "1.0.0+build.2", "1.0.1", "1.10.0"};
    for (std::size_t at = 1; at < ordered.size(); ++at) {
        SCOPED_TRACE(ordered[at]);
        EXPECT_LT(LockVersion::parse(ordered[at - 1]).value(), LockVersion::parse(ordered[at]).value());
    }
    // A leading zero in a number is refused, not read as 1.0.0.
    EXPECT_FALSE(LockVersion::parse("01.0.0"));
}

TEST(CargoLock, SeededLockKeepsLocalPackagesAndAppendsPins) {
    // The pins are given as z then a, so the order checked below can only come from the map's
    // identity order.
    auto pins = parse_cargo_lock(registry_package("z", "1.0.0") + registry_package("a", "2.0.0")).value();
    auto text = lock_text_with_packages("version = 4\n" + local_package("mine") + registry_package("old", "1.0.0"),
                                        pins.registry)
                    .value();
    // Reading the result back proves that the written text is itself a valid lock; the names then
    // show that old was dropped and both pins arrived.
    auto again = parse_cargo_lock(text).value();
    EXPECT_EQ(again.local.size(), 1u);
    EXPECT_EQ(lock_package_names(again.registry), (std::set<std::string>{"a", "z"}));
    // The writer's output has names in single quotes, unlike the double-quoted input, so the
    // searches use that form. `find` returns the largest value when nothing matches, hence the
    // check that this name is present before positions are compared.
    ASSERT_NE(text.find("'mine'"), std::string::npos) << text;
    EXPECT_LT(text.find("'mine'"), text.find("'a'"));
    EXPECT_LT(text.find("'a'"), text.find("'z'"));
    EXPECT_NE(text.find("version = 4"), std::string::npos);
}

TEST(CargoLock, PinsAndClosures) {
    auto a = parse_cargo_lock(registry_package("x", "1.0.0")).value();
    auto b = parse_cargo_lock(registry_package("x", "1.0.0", "", k_other_sum)).value();
    LockMap target = a.registry;
    EXPECT_EQ(merge_pins(target, b.registry).error(), "Cargo.lock: conflicting pins for x 1.0.0");

    // A shared name stops the walk only at a package without a source.
    auto lock = parse_cargo_lock(local_package("m", "\"api\", \"serde\"") + local_package("api", "\"x\"") +
                                 registry_package("serde", "1.0.0") + registry_package("x", "1.0.0"))
                    .value();
    auto closure = mod_closure(lock, "demo", "m", {"api", "serde"}).value();
    // api is shared and has no source, so the walk leaves it out, and x, reachable only through
    // api, is missing too. serde is also named as shared but comes from the registry, so it stays.
    EXPECT_EQ(closure, (std::set<LockIdentity>{id("m", "0.1.0", false), id("serde", "1.0.0")}));
    EXPECT_EQ(mod_closure(lock, "demo", "nope", {}).error(), "demo: staged Cargo.lock has no mod root");
    auto pins = parse_cargo_lock(registry_package("serde", "0.9.0")).value();
    EXPECT_EQ(check_mod_pins(lock, "demo", "m", {"api"}, pins.registry).error(),
              "demo: serde resolved to 1.0.0, but its own Cargo.lock pins [0.9.0]");
}

TEST(CargoLock, PinnedGraphChecks) {
    auto game = parse_cargo_lock(registry_package("g", "1.0.0", "\"h\"") + registry_package("h", "1.0.0")).value();
    // `pinned` begins as a copy of the game's lock and gains the mod's pins only near the end, so
    // the refusals before that point depend on running first.
    LockGraph pinned = game;
    AddedEdges none;
    // Unchanged passes; a new registry package is not pinned; a new edge below a game
    // package moves it; a checksum change is caught.
    EXPECT_TRUE(check_pinned_graph(pinned, game, game, none));
    // With two versions of h present, g must name the version; a bare "h" would be refused as
    // ambiguous.
    auto extra = parse_cargo_lock(registry_package("g", "1.0.0", "\"h 1.0.0\"") + registry_package("h", "1.0.0") +
                                  registry_package("h", "2.0.0"))
                     .value();
    EXPECT_EQ(check_pinned_graph(pinned, extra, game, none).error(),
              "Cargo.lock: game or pinned package h moved or changed its dependency graph: [h 1.0.0: ] -> []");
    auto unpinned = parse_cargo_lock(registry_package("g", "1.0.0", "\"h\"") + registry_package("h", "1.0.0") +
                                     registry_package("n", "0.5.0"))
                        .value();
    // No pinned package is called n, so the list of old versions is empty and the refusal differs
    // from the one for h, whose name is pinned.
    EXPECT_EQ(check_pinned_graph(pinned, unpinned, game, none).error(),
              "Cargo.lock: n moved from [] to 0.5.0; resolution is not pinned by a mod lock");
    auto moved = parse_cargo_lock(registry_package("g", "1.0.0", "\"h\", \"k\"") + registry_package("h", "1.0.0") +
                                  registry_package("k", "1.0.0"))
                     .value();
    // k is unpinned as well, but the changed edges of g are what gets reported. The left side
    // shows the pinned version with its dependencies, the right side the staged dependencies.
    EXPECT_EQ(check_pinned_graph(pinned, moved, game, none).error(),
              "Cargo.lock: game or pinned package g moved or changed its dependency graph: [g 1.0.0: h 1.0.0] -> "
              "[h 1.0.0, k 1.0.0]");
    auto resummed =
        parse_cargo_lock(registry_package("g", "1.0.0", "\"h\"") + registry_package("h", "1.0.0", "", k_other_sum))
            .value();
    EXPECT_EQ(check_pinned_graph(pinned, resummed, game, none).error(), "Cargo.lock: checksum changed for h 1.0.0");
    // A staged package no pinned package names passes whatever it depends on.
    auto unnamed = parse_cargo_lock(registry_package("g", "1.0.0", "\"h\"") + registry_package("h", "1.0.0") +
                                    local_package("new", "\"h\""))
                       .value();
    EXPECT_TRUE(check_pinned_graph(pinned, unnamed, game, none));

    // The mod's own lock may add an edge below a game package; then the move passes
    // once the edge is collected and the new package pinned.
    auto own = parse_cargo_lock(local_package("m", "\"g\"") + registry_package("g", "1.0.0", "\"h\", \"k\"") +
                                registry_package("h", "1.0.0") + registry_package("k", "1.0.0"))
                   .value();
    // The staged lock combines the registry packages where g gained k with the mod's root m, which
    // gives the walk a place to start: m leads to g, and g to h and k.
    auto staged = moved;
    staged.local = own.local;
    AddedEdges added;
    ASSERT_TRUE(collect_added_edges(staged, "demo", "m", {}, own, game, added));
    // Only k is collected for g, because the game's own g already depends on h.
    EXPECT_EQ(added.at(id("g", "1.0.0")), (std::set<LockIdentity>{id("k", "1.0.0")}));
    // g and h are already pinned with equal checksums, so merging them raises no conflict, and k
    // becomes pinned. The collected edge alone would excuse g's change but leave k unpinned.
    ASSERT_TRUE(merge_pins(pinned.registry, own.registry));
    EXPECT_TRUE(check_pinned_graph(pinned, staged, game, added));
}

TEST(CargoLock, SharingAndGraphEquality) {
    auto game = parse_cargo_lock(local_package("api") + registry_package("x", "1.0.0")).value();
    auto pinned = parse_cargo_lock(registry_package("api", "0.1.0") + registry_package("x", "1.0.0") +
                                   registry_package("y", "1.0.0", "\"api\""))
                      .value();
    share_local(pinned.registry, game, {"api"});
    EXPECT_FALSE(pinned.registry.contains(id("api", "0.1.0")));
    // y still depends on api 0.1.0, but the edge now carries no source and so points at the game's
    // local package.
    EXPECT_EQ(pinned.registry.at(id("y", "1.0.0")).dependencies,
              (std::set<LockIdentity>{id("api", "0.1.0", false)}));

    auto before = parse_cargo_lock(local_package("root", "\"m\"") + local_package("m")).value();
    auto after = parse_cargo_lock(local_package("root", "\"m\", \"varneth_registry_deps\"") +
                                  local_package("m", "\"varneth_registry_deps\"") + local_package("varneth_registry_deps"))
                     .value();
    // Dropping the generated package and the edges to it from root and m leaves root depending on
    // m, which is the graph before.
    EXPECT_TRUE(same_graph_after_sharing(before, after, "varneth_registry_deps"));
    // Two equal graphs still fail when the generated package is absent from the second one, so a
    // lock that never gained it is not accepted.
    EXPECT_FALSE(same_graph_after_sharing(before, before, "varneth_registry_deps"));
}

}  // namespace
}  // namespace varneth::native_registry
