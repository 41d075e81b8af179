/*
 * These tests build a lock inside a temporary source root and check what the preparation reads
 * from it and refuses. The lock's text goes to disk as "research-lock.json", is read back into a
 * ResearchLock, and that lock is then held against a version file, a converted Prism component or
 * staged libraries. Error texts are mostly compared whole, so rewording a message in the code
 * under test means changing it here too. Several tests rewrite or remove files between calls, and
 * their later expectations depend on that order.
 */
#include "prepare/research_lock.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "prepare/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::prepare {
namespace {

// A lock with every pin these tests need. Both arguments are pasted into the JSON unescaped, so
// they must hold no quote or backslash. The number 3 in the accepted list is there on purpose:
// readers have to skip it and still find "bbb" after it.
std::string lock_text(std::string const& version, std::string const& manifest_sha1 = "aaa") {
    return R"({"minecraft": {"version": ")" + version + R"(", "java_major": 17, "client_sha1": "c1",
        "server_sha1": "s1", "manifest_sha1": ")" + manifest_sha1 + R"(", "accepted_manifest_sha1": [3, "bbb"],
        "accepted_asset_index_sha1": ["idx"]}})";
}

// Each case gets past the checks before it and fails at the next one. The number 1 as "minecraft"
// counts as present, so the complaint is about the version. A "java_major" beside "minecraft"
// instead of inside it is not found, and 99999999999999999999 is above the 64-bit signed maximum
// of 9223372036854775807, so it is reported like an absent one.
TEST(ResearchLock, ReadsThePinsInTheOrderTheyAreChecked) {
    testing::TempRoot root;
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{}", "research-lock.json has no minecraft"},
        {R"({"minecraft": 1})", "research-lock.json has no minecraft version"},
        {R"({"minecraft": {"version": "1.21/x"}})", "Unsafe version identifier in lock file"},
        {R"({"minecraft": {"version": ".."}})", "Unsafe version identifier in lock file"},
        {R"({"minecraft": {"version": ""}})", "Unsafe version identifier in lock file"},
        {R"({"minecraft": {"version": "1.21-pre_1"}, "java_major": 21})", "research-lock.json has no java_major"},
        {R"({"minecraft": {"version": "1.21", "java_major": 99999999999999999999}})",
         "research-lock.json has no java_major"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        root.write("research-lock.json", c.text);
        EXPECT_EQ(read_research_lock(root.path()).error(), c.error);
    }
    // The name mixes dots, a hyphen and an underscore, all of which must pass, although ".." was
    // refused above. It becomes a folder name under .local/minecraft.
    root.write("research-lock.json", lock_text("1.21-pre_1"));
    auto lock = read_research_lock(root.path()).value();
    EXPECT_EQ(lock.local, root.path() / ".local/minecraft/1.21-pre_1");
    EXPECT_EQ(lock.java_major, 17);
    EXPECT_EQ(minecraft_pin(lock, "client_sha1").value(), "c1");
    EXPECT_EQ(minecraft_pin(lock, "nope").error(), "research-lock.json has no minecraft nope");
    // "aaa" is accepted through "manifest_sha1" and "bbb" through the list of further digests. The
    // list's number 3 must not match the text "3".
    EXPECT_TRUE(manifest_sha1_accepted(lock, "aaa"));
    EXPECT_TRUE(manifest_sha1_accepted(lock, "bbb"));
    EXPECT_FALSE(manifest_sha1_accepted(lock, "3"));
    EXPECT_TRUE(asset_index_sha1_accepted(lock, "idx"));
    // Digests are compared with case, so an upper-case spelling of an accepted one is refused.
    EXPECT_FALSE(asset_index_sha1_accepted(lock, "IDX"));
}

// The stored document as every reader of the file gets it: pins are texts, lists keep
// their text items, and nothing is read from a "minecraft" that is no object.
TEST(ResearchLock, StoredPinsAreTextsOnly) {
    testing::TempRoot root;
    root.write("research-lock.json",
               R"({"minecraft": {"version": "1.21", "client_sha1": "", "java_major": 17, "manifest_sha1": "a",
                   "accepted_manifest_sha1": ["b", 3, "c"]}})");
    auto document = read_lock_document(root.path()).value();
    EXPECT_EQ(stored_pin(document, "version"), "1.21");
    // An empty text is still a text: it comes back as "", which callers can tell from the nothing
    // that a number or an absent member gives.
    EXPECT_EQ(stored_pin(document, "client_sha1"), "");
    EXPECT_EQ(stored_pin(document, "java_major"), std::nullopt);
    EXPECT_EQ(stored_pin(document, "server_sha1"), std::nullopt);
    EXPECT_EQ(stored_pin_list(document, "accepted_manifest_sha1"), (std::vector<std::string>{"b", "c"}));
    // A single text is not treated as a list of one item.
    EXPECT_EQ(stored_pin_list(document, "manifest_sha1"), std::vector<std::string>{});
    // In the first document "minecraft" is an array, in the second the whole document is one. Both
    // parse, so reading succeeds and only the pin lookups come back empty.
    for (auto text : {R"({"minecraft": ["1.21"]})", R"(["minecraft"])"}) {
        root.write("research-lock.json", text);
        auto other = read_lock_document(root.path()).value();
        EXPECT_EQ(stored_pin(other, "version"), std::nullopt) << text;
        EXPECT_EQ(stored_pin_list(other, "accepted_manifest_sha1"), std::vector<std::string>{}) << text;
    }
    fs::remove(root.path() / "research-lock.json");
    // Only the leading path is compared, because the reason after it comes from the failed read.
    EXPECT_TRUE(read_lock_document(root.path()).error().starts_with((root.path() / "research-lock.json").string()));
}

// The id, both digests and the Java major agree with what `lock_text` writes for "1.21". The line
// break belongs to the text and so to its SHA-1.
constexpr char k_mojang_json[] = R"({"id": "1.21", "downloads": {"client": {"sha1": "c1"}, "server": {"sha1": "s1"}},
 "javaVersion": {"majorVersion": 17}, "libraries": []})";

TEST(ResearchLock, PinsTheVersionFileOnlyWhenItMatches) {
    testing::TempRoot root;
    auto version_json = root.write("mc/versions/1.21/1.21.json", k_mojang_json);
    // The digest is computed from the very bytes written above, then pinned, so the first call
    // meets an accepted file.
    auto sha1 = base::digest_hex(base::DigestKind::Sha1, k_mojang_json);
    root.write("research-lock.json", lock_text("1.21", sha1));
    auto lock = read_research_lock(root.path()).value();
    Installation installation{.version_json = version_json};

    auto manifest = pin_version_manifest(lock, installation);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    // The pinned manifest keeps the version file's bytes exactly; a reformatted copy would no
    // longer have the accepted digest.
    EXPECT_EQ(base::read_whole_file(lock.local / "manifest.json").value(), k_mojang_json);

    // A rewritten file still prepares while an accepted manifest.json is there.
    root.write("mc/versions/1.21/1.21.json", std::string(k_mojang_json) + " ");
    // The added space leaves the JSON's meaning alone but changes its SHA-1. The call succeeds
    // only through the manifest.json that the first call left behind, which is why that file is
    // removed before the next check.
    EXPECT_TRUE(pin_version_manifest(lock, installation).has_value());
    fs::remove(lock.local / "manifest.json");
    // The message carries two digests: the one in brackets belongs to the file found, the one in
    // the download address is the lock's pin. The host passed here replaces the default one.
    auto rewritten = pin_version_manifest(lock, installation, "https://meta.example");
    EXPECT_EQ(rewritten.error(),
              version_json.string() + " is not a 1.21 version file Varneth knows (sha1 " +
                  base::digest_hex(base::DigestKind::Sha1, std::string(k_mojang_json) + " ") +
                  "): your launcher may have rewritten it, or Mojang republished it. Prepare from the Varneth "
                  "launcher, which downloads Mojang's own, or save https://meta.example/v1/packages/" + sha1 +
                  "/1.21.json as " + (lock.local / "manifest.json").string() + " and prepare again.");

    // This file's digest is unknown as well, yet the message speaks of the release, so a wrong
    // "id" is reported ahead of the advice about rewritten files.
    root.write("mc/versions/1.21/1.21.json", R"({"id": "1.20"})");
    EXPECT_EQ(pin_version_manifest(lock, installation).error(),
              version_json.string() + " does not describe the pinned 1.21 release");

    fs::remove(version_json);
    // Each searched place is a label and a folder; the message prints the folder first and the
    // label in brackets.
    installation.searched = {{"the folder chosen", "/games"}};
    auto missing = pin_version_manifest(lock, installation).error();
    EXPECT_TRUE(missing.starts_with("Missing " + version_json.string() + ". Varneth does not download the game"));
    EXPECT_TRUE(missing.ends_with(" Varneth looked for 1.21 in:\n  /games (the folder chosen)"));
}

// A Prism component has neither "id" nor the usual "downloads", so the manifest has to be put
// together. The client address comes from "mainJar", while both SHA-1s come from the lock's pins.
// Library paths are derived from the names: "g:a:1" becomes "g/a/1/a-1.jar". LWJGL lives in a
// component of its own, and its libraries are appended after the game's.
TEST(ResearchLock, ConvertsAPrismComponentWithItsLwjgl) {
    testing::TempRoot root;
    root.write("research-lock.json", lock_text("1.21"));
    auto lock = read_research_lock(root.path()).value();
    auto component = root.write("prism/meta/net.minecraft/1.21.json", R"({"formatVersion": 1,
        "mainJar": {"downloads": {"artifact": {"url": "u"}}},
        "requires": [{"uid": "org.lwjgl3", "suggests": "3.3.3"}],
        "libraries": [{"name": "g:a:1", "downloads": {"artifact": {"sha1": "x"}}}]})");
    root.write("prism/meta/org.lwjgl3/3.3.3.json",
               R"({"libraries": [{"name": "org.lwjgl:lwjgl:3.3.3", "downloads": {"artifact": {"sha1": "y"}}}]})");
    // The instance's pack and the component's suggestion both name LWJGL 3.3.3, so either one
    // leads to the file written above.
    root.write("prism/instances/one/mmc-pack.json",
               R"({"components": [{"uid": "org.lwjgl3", "version": "3.3.3"}, {"uid": "net.minecraft", "version": "1.21"}]})");
    Installation installation{.version_json = component,
                              .prism = PrismOrigin{root.path() / "prism", root.path() / "prism/instances/one"}};
    auto manifest = pin_version_manifest(lock, installation);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(pyjson::to_string(*manifest->get("libraries"), pyjson::k_compact_style),
              R"([{"name":"g:a:1","downloads":{"artifact":{"sha1":"x","path":"g/a/1/a-1.jar"}}},)"
              R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{"artifact":{"sha1":"y","path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"}}}])");
    EXPECT_EQ(pyjson::to_string(*manifest->get("downloads"), pyjson::k_compact_style),
              R"({"client":{"url":"u","sha1":"c1"},"server":{"sha1":"s1"}})");
}

// One staged jar is checked against its true digest and then against a wrong one. The netty native
// transport is listed but not staged, and it must be missing from the result without causing a
// failure. The error names the path as the manifest gives it, relative to libraries/client, while
// the result holds full paths.
TEST(ResearchLock, StagedClientLibrariesMustKeepTheirDigests) {
    testing::TempRoot root;
    root.write("research-lock.json", lock_text("1.21"));
    auto lock = read_research_lock(root.path()).value();
    root.write(".local/minecraft/1.21/libraries/client/g/a/1/a-1.jar", "lib");
    auto manifest = [&](std::string const& sha1) {
        return pyjson::parse(R"({"libraries": [
            {"name": "g:a:1", "downloads": {"artifact": {"path": "g/a/1/a-1.jar", "sha1": ")" + sha1 + R"("}}},
            {"name": "io.netty:netty-transport-native-epoll:4:linux-x86_64",
             "downloads": {"artifact": {"path": "io/e.jar", "sha1": "z"}}}]})").value();
    };
    auto good = run_prepare_workers(lock, manifest(base::digest_hex(base::DigestKind::Sha1, "lib")));
    ASSERT_TRUE(good.has_value()) << good.error();
    EXPECT_EQ(*good, std::vector<fs::path>{lock.local / "libraries/client/g/a/1/a-1.jar"});
    EXPECT_EQ(run_prepare_workers(lock, manifest("other")).error(), "Client dependency checksum changed: g/a/1/a-1.jar");
}

}  // namespace
}  // namespace varneth::prepare

namespace varneth::prepare {
namespace {

TEST(ResearchLock, AVersionFileMatchesOnlyTheFourPins) {
    // Builds the lock directly, without a file. The document carries just the download pins, so
    // the version "1.21" and Java 21 can only be matched through the struct's own fields.
    auto lock_with = [](std::string minecraft) {
        return ResearchLock{"1.21", {}, pyjson::parse(R"({"minecraft": )" + minecraft + "}").value(), 21};
    };
    auto both_pins = lock_with(R"({"client_sha1": "c", "server_sha1": "s"})");
    auto no_pins = lock_with("{}");
    auto client_pin = lock_with(R"({"client_sha1": "c"})");
    // The rows point at the locks declared above, which therefore have to outlive the table.
    struct Case {
        char const* what;
        ResearchLock const* lock;
        char const* version_json;
        bool matches;
    };
    // Each refused row differs from a matching one in a single respect, except the last, which is
    // no object at all. An absent pin agrees only with an absent download: a server digest "s"
    // against no server pin is a mismatch, while neither being there is a match. The Java major
    // must be a number, so the text "21" fails against 21.
    std::vector<Case> cases = {
        {"all agree", &both_pins,
         R"({"id": "1.21", "downloads": {"client": {"sha1": "c"}, "server": {"sha1": "s"}}, "javaVersion": {"majorVersion": 21}})", true},
        {"no downloads, no pins", &no_pins, R"({"id": "1.21", "javaVersion": {"majorVersion": 21}})", true},
        {"a server download the lock does not pin", &client_pin,
         R"({"id": "1.21", "downloads": {"client": {"sha1": "c"}, "server": {"sha1": "s"}}, "javaVersion": {"majorVersion": 21}})", false},
        {"another client digest", &both_pins,
         R"({"id": "1.21", "downloads": {"client": {"sha1": "x"}, "server": {"sha1": "s"}}, "javaVersion": {"majorVersion": 21}})", false},
        {"major version as text", &no_pins, R"({"id": "1.21", "javaVersion": {"majorVersion": "21"}})", false},
        {"another Java", &no_pins, R"({"id": "1.21", "javaVersion": {"majorVersion": 17}})", false},
        {"another id", &no_pins, R"({"id": "1.21.1", "javaVersion": {"majorVersion": 21}})", false},
        {"not an object", &no_pins, R"(["1.21"])", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describes_pinned_release(*c.lock, pyjson::parse(c.version_json).value()), c.matches);
    }
}

}  // namespace
}  // namespace varneth::prepare
