/*
 * Checks the way from a pasted link to an installed mod against a fake code host on the loopback.
 * One test only parses links; the other three each build a Host, fill its API table or server
 * replies, and take from it the CodeHostPlace that resolving, fetching and staging cleanup
 * receive. Installing and removing get the Host's home folder instead. Errors are compared as
 * whole sentences, so a change of wording breaks a test even when the behaviour stays the same.
 */
#include "content/mod_browser/github/github_bundles.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/canned_server.hpp"
#include "support/tar_maker.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_browser::github {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Kind = GitHubRef::Kind;

// Two different ids, so a result shows which lookup supplied it: c's for the release's commit, d's
// for one reached without a release.
std::string const k_commit = std::string(40, 'c');
std::string const k_head = std::string(40, 'd');

std::string native_manifest(std::string const& id) {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\n"
           "varneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n";
}

// Returns the zip as bytes so that one string can be served, hashed and compared with the
// installed file.
std::string bundle_bytes(fs::path const& scratch, std::string const& id) {
    auto path = scratch / (id + ".zip");
    testing::make_zip(path, {{"varneth-mod.toml", native_manifest(id)}, {"Cargo.toml", "[package]\n"},
                             {"src/lib.rs", "fn x() {}\n"}});
    return *base::read_whole_file(path);
}

std::string sha256(std::string_view bytes) {
    base::Hasher hasher(base::DigestKind::Sha256);
    hasher.update(bytes);
    return hasher.finish_hex();
}

// Matches the entry up to its line break. A missing list file counts as not selected, so false
// doesn't prove that a list was written.
bool selected(fs::path const& home, std::string const& key) {
    auto text = base::read_whole_file(home / "varneth-mods.txt");
    return text && text->find("mod." + key + ":true\n") != std::string::npos;
}

// A code host whose API answers come from a table and whose web and archives are a
// loopback server.
struct Host {
    testing::TempRoot root;
    testing::CannedServer server;
    std::map<std::string, ordered_json> api;

    // The getter holds a pointer to this Host, so the Host must outlive the place. The table is
    // read at each call, so entries added after place() still count.
    CodeHostPlace place() {
        auto base = server.base_url();
        // One loopback address serves as web and archive host alike, so the asset addresses in a
        // test must start with it. The callback that is given seconds returns at once, so no time
        // passes in it.
        releases::CodeHost host{base, base, base, [](std::chrono::seconds) {}};
        return CodeHostPlace{[this](std::string const& path) -> code_host_cache::CacheFetch {
                                 auto found = api.find(path);
                                 // A path missing from the table is an answer, not a failure:
                                 // tests get "no release" and "no repository" by leaving the entry
                                 // out.
                                 if (found == api.end()) return code_host_cache::CacheNotFound{};
                                 return code_host_cache::CacheFound{
                                     std::make_shared<ordered_json const>(found->second)};
                             },
                             host, base, root.path() / "data"};
    }
    // Names the folder without creating it, so an install may meet a home that doesn't exist yet.
    fs::path home() const { return root.path() / "home"; }
};

TEST(GithubLinks, ParseIntoReferences) {
    std::string const web = "https://github.com";
    struct Case {
        std::string link;
        std::optional<GitHubRef> expected;
    };
    // A nullopt marks a link that must be refused. Accepted links lose outer spaces, a trailing
    // slash, `.git`, the query and the fragment, while owner and repo keep their case. A tree name
    // is the whole rest of the path, so `feature/x` stays in one piece. A commit is lower-cased
    // and can be short, but not too short: the 7 digits of `ABCDEF1` become `abcdef1`, while the 6
    // of `abcdef` are refused.
    Case const cases[] = {
        {" https://github.com/Owner/Repo.git/ ", GitHubRef{"Owner", "Repo", Kind::Latest, ""}},
        {"https://www.github.com/o/r?tab=readme#top", GitHubRef{"o", "r", Kind::Latest, ""}},
        {"https://github.com/o/r/releases/latest", GitHubRef{"o", "r", Kind::Latest, ""}},
        {"https://github.com/o/r/releases/tag/v1.2", GitHubRef{"o", "r", Kind::Tag, "v1.2"}},
        {"https://github.com/o/r/tree/feature/x", GitHubRef{"o", "r", Kind::Tree, "feature/x"}},
        {"https://github.com/o/r/commit/ABCDEF1", GitHubRef{"o", "r", Kind::Commit, "abcdef1"}},
        {"https://github.com/o/r/commit/abcdef", std::nullopt},
        {"https://github.com/o/r/tree/a..b", std::nullopt},
        {"https://github.com/o/r/tree/a b", std::nullopt},
        {"https://github.com/o/r/issues", std::nullopt},
        {"https://github.com/../r", std::nullopt},
        {"http://github.com/o/r", std::nullopt},
        {"https://example.com/o/r", std::nullopt},
    };
    for (auto const& c : cases) {
        auto parsed = parse_github_url(c.link, web);
        if (c.expected) {
            ASSERT_TRUE(parsed) << c.link << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.expected) << c.link;
        } else {
            ASSERT_FALSE(parsed) << c.link;
        }
    }
    EXPECT_EQ(parse_github_url("https://github.com/o/r/issues", web).error(),
              "https://github.com/o/r/issues is not a GitHub link: use https://github.com/<owner>/<repo>, or "
              ".../releases/tag/<tag>, .../tree/<ref> or .../commit/<sha>.");
}

TEST(GithubLinks, ResolveReleasesBranchesAndTags) {
    Host host;
    auto web = host.server.base_url();
    // The first asset's address lies under x/y, so it must be passed over although it is a .vmod
    // and comes first. The second one's O/R must still match o/r, so that comparison ignores case.
    // Its digest is listed in capitals and expected in lower case.
    host.api["repos/o/r/releases/latest"] = {
        {"tag_name", "1.2"},
        {"assets",
         {{{"name", "other.vmod"}, {"browser_download_url", web + "/x/y/releases/download/1.2/other.vmod"}},
          {{"name", "m.vmod"},
           {"browser_download_url", web + "/O/R/releases/download/1.2/m.vmod"},
           {"digest", "sha256:" + std::string(64, 'A')}}}}};
    host.api["repos/o/r/commits/1.2"] = {{"sha", k_commit}};
    // The digest has the right length, but g is no hexadecimal digit. The file served for it is a
    // well-formed bundle, which leaves the checksum as the reason for the refusal.
    host.api["repos/o/odd/releases/latest"] = {
        {"tag_name", "1.2"},
        {"assets",
         {{{"name", "m.vmod"},
           {"browser_download_url", web + "/o/odd/releases/download/1.2/m.vmod"},
           {"digest", "sha256:" + std::string(64, 'g')}}}}};
    host.api["repos/o/odd/commits/1.2"] = {{"sha", k_commit}};
    host.server.reply("/o/odd/releases/download/1.2/m.vmod", bundle_bytes(host.root.path(), "m"));
    // With no `releases/latest` entry here, resolving has to read `main` from the repository's own
    // answer and then look that up as a commit.
    host.api["repos/o/bare"] = {{"default_branch", "main"}};
    host.api["repos/o/bare/commits/main"] = {{"sha", k_head}};
    host.api["repos/o/r/commits/feature%2Bx"] = {{"sha", k_head}};
    auto place = host.place();

    auto latest = resolve_github_ref({"o", "r", Kind::Latest, ""}, place);
    ASSERT_TRUE(latest) << latest.error();
    EXPECT_EQ(latest->commit, k_commit);
    EXPECT_EQ(latest->tag, "1.2");
    ASSERT_TRUE(latest->asset);
    EXPECT_EQ(latest->asset->name, "m.vmod");
    EXPECT_EQ(latest->asset->sha256, std::string(64, 'a'));
    EXPECT_EQ(origin_display(*latest), "o/r @ 1.2");
    // The source to read is the tree at the commit, never at the tag.
    EXPECT_EQ(github_source_label(*latest, "https://web.example"), "https://web.example/o/r/tree/" + k_commit);
    EXPECT_EQ(source_repo_label(*latest), "o/r");

    // A listed digest that isn't hexadecimal is still compared, so the file is refused.
    auto odd = resolve_github_ref({"o", "odd", Kind::Latest, ""}, place);
    ASSERT_TRUE(odd) << odd.error();
    ASSERT_TRUE(odd->asset);
    EXPECT_EQ(fetch_github_bundles(*odd, place).error(), "m.vmod does not match the checksum GitHub lists for it.");

    // No release: the default branch's head, with neither tag nor asset.
    auto bare = resolve_github_ref({"o", "bare", Kind::Latest, ""}, place);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->commit, k_head);
    EXPECT_FALSE(bare->tag);
    EXPECT_EQ(origin_display(*bare), "o/bare @ ddddddd");

    // A tag with no release falls back to the commit it names; names are encoded.
    auto tree = resolve_github_ref({"o", "r", Kind::Tag, "feature+x"}, place);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(tree->commit, k_head);
    EXPECT_EQ(resolve_github_ref({"o", "gone", Kind::DefaultBranch, ""}, place).error(),
              "o/gone doesn't exist, or is private.");
    // `repos/o/r` has no table entry either, yet the message must blame the name: the failed
    // commit lookup decides it, not the repository.
    EXPECT_EQ(resolve_github_ref({"o", "r", Kind::Tree, "nope"}, place).error(),
              "o/r has no commit, tag or branch nope.");
}

TEST(GithubBundles, ReleaseAssetInstallsWithItsOriginAndRemovesCleanly) {
    Host host;
    auto bytes = bundle_bytes(host.root.path(), "demo");
    host.server.reply("/o/r/releases/download/1.2/demo.vmod", bytes);
    host.server.reply("/o/r/releases/download/1.2/bad.vmod", bytes + "x");
    auto place = host.place();
    // Built by hand, so the test starts at the fetch and needs no API entries.
    GitHubSource source{"o", "r", k_commit, "1.2",
                        GitHubAsset{"demo.vmod", host.server.base_url() + "/o/r/releases/download/1.2/demo.vmod",
                                    sha256(bytes)}};

    auto bundles = fetch_github_bundles(source, place);
    ASSERT_TRUE(bundles) << bundles.error();
    ASSERT_EQ(bundles->size(), 1u);
    EXPECT_EQ((*bundles)[0].id, "demo");
    EXPECT_EQ((*bundles)[0].sha256, sha256(bytes));

    auto origin = install_github_bundle(host.home(), source, (*bundles)[0]);
    ASSERT_TRUE(origin) << origin.error();
    // The tag can only come from `source`, since a GitHubBundle carries none; that is why the
    // install takes both.
    EXPECT_EQ(github_pin_display(*origin), "o/r @ 1.2");
    EXPECT_EQ(*base::read_whole_file(host.home() / "varneth-native-mods" / "demo.vmod"), bytes);
    EXPECT_TRUE(selected(host.home(), "demo"));
    ASSERT_EQ(list_native_origins(host.home()).size(), 1u);
    EXPECT_EQ(list_native_origins(host.home())[0].asset, "demo.vmod");

    // A checksum the release lists that the file doesn't match stores nothing.
    auto bad = source;
    // Only the address changes. Name and digest stay, so the error names demo.vmod, not bad.vmod.
    bad.asset->url = host.server.base_url() + "/o/r/releases/download/1.2/bad.vmod";
    EXPECT_EQ(fetch_github_bundles(bad, place).error(), "demo.vmod does not match the checksum GitHub lists for it.");

    // Removal: the origin and the package go, then the selected key; a second time
    // finds no origin and touches nothing.
    EXPECT_EQ(remove_github_bundle(host.home(), "demo", true).value(), true);
    EXPECT_FALSE(fs::exists(host.home() / "varneth-native-mods" / "demo.vmod"));
    EXPECT_FALSE(selected(host.home(), "demo"));
    EXPECT_EQ(remove_github_bundle(host.home(), "demo", true).value(), false);
    // Removing the mod is given only the home, so the staging under the data folder needs this
    // call of its own.
    remove_github_staging(source, place);
    EXPECT_FALSE(fs::exists(place.data_folder / "native" / "github" / k_commit));
}

TEST(GithubBundles, SourceTreePacksEveryModAndPickingNamesThem) {
    Host host;
    using testing::TarEntry;
    std::vector<TarEntry> entries{{"r-main/", "", TarEntry::Type::Folder}};
    auto add_mod = [&](std::string const& folder, std::string const& id) {
        entries.push_back({folder + "/varneth-mod.toml", native_manifest(id)});
        entries.push_back({folder + "/Cargo.toml", "[package]\nname = \"" + id + "\"\n"});
        entries.push_back({folder + "/src/lib.rs", "fn x() {}\n"});
    };
    // Added before alpha, so getting alpha first shows that the result doesn't follow the
    // archive's order.
    add_mod("r-main/mods/zeta", "zeta");
    add_mod("r-main/alpha", "alpha");
    // This mod and the next are complete, but lie under `target` and a dotted folder, so they must
    // be skipped and two of the four remain.
    add_mod("r-main/target/built", "ignored");
    add_mod("r-main/.hidden/m", "hidden");
    host.server.reply("/o/r/tar.gz/" + k_commit, testing::make_tar(entries));
    auto place = host.place();
    // Without an asset the fetch takes the source archive, whose path ends in the exact commit.
    GitHubSource source{"o", "r", k_commit, std::nullopt, std::nullopt};

    auto bundles = fetch_github_bundles(source, place);
    ASSERT_TRUE(bundles) << bundles.error();
    ASSERT_EQ(bundles->size(), 2u);
    EXPECT_EQ((*bundles)[0].id, "alpha");
    EXPECT_EQ((*bundles)[1].id, "zeta");
    EXPECT_FALSE(fs::exists(place.data_folder / "native" / "github" / k_commit / "source"));

    struct Case {
        std::optional<std::string> wanted;
        bool all;
        std::string expected;
    };
    Case const cases[] = {
        {std::nullopt, false, "It holds 2 mods: alpha, zeta. Pick one (--mod ID) or install them all (--all)."},
        {std::nullopt, true, "alpha zeta"},
        {"zeta", false, "zeta"},
        {"nope", false, "No mod nope there. It holds: alpha, zeta."},
    };
    for (auto const& c : cases) {
        auto picked = pick_github_bundles(*bundles, c.wanted, c.all);
        // Holds either the error sentence or the picked ids joined by spaces, so one comparison
        // covers both outcomes. On failure value_or yields an empty list and the loop adds
        // nothing.
        std::string got;
        if (!picked) got = picked.error();
        for (auto const& bundle : picked.value_or(std::vector<GitHubBundle>{})) {
            got += (got.empty() ? "" : " ") + bundle.id;
        }
        EXPECT_EQ(got, c.expected);
    }

    // A package of that id that didn't come from the code host is never replaced.
    fs::create_directories(host.home() / "varneth-native-mods");
    // No origin lies beside this file, so it counts as not from GitHub. Its content is unlike a
    // bundle's, so an overwrite would show.
    ASSERT_TRUE(base::write_file_atomic(host.home() / "varneth-native-mods" / "alpha.vmod", "mine"));
    EXPECT_EQ(install_github_bundle(host.home(), source, (*bundles)[0]).error(),
              "alpha is already installed and not from GitHub: remove it first.");
    EXPECT_EQ(*base::read_whole_file(host.home() / "varneth-native-mods" / "alpha.vmod"), "mine");
    EXPECT_FALSE(selected(host.home(), "alpha"));

    // The first mod that doesn't pack ends the fetch with its id and the packer's own
    // message, and the unpacked tree is gone all the same.
    std::vector<TarEntry> clashing{{"c-main/", "", TarEntry::Type::Folder}};
    for (auto const& id : {"first", "second"}) {
        clashing.push_back({std::string("c-main/") + id + "/varneth-mod.toml", native_manifest(id)});
        clashing.push_back({std::string("c-main/") + id + "/Cargo.toml", std::string("[package]\nname = \"") + id + "\"\n"});
        clashing.push_back({std::string("c-main/") + id + "/src/lib.rs", "fn x() {}\n"});
    }
    // Differs from second's `src/lib.rs` only in case. `first` has no such clash, yet the whole
    // fetch must fail rather than return it alone.
    clashing.push_back({"c-main/second/src/Lib.rs", "fn y() {}\n"});
    host.server.reply("/o/clash/tar.gz/" + k_commit, testing::make_tar(clashing));
    GitHubSource clash{"o", "clash", k_commit, std::nullopt, std::nullopt};
    EXPECT_EQ(fetch_github_bundles(clash, place).error(), "second: duplicate package path, ignoring case: src/lib.rs");
    EXPECT_FALSE(fs::exists(place.data_folder / "native" / "github" / k_commit / "source"));
    // A folder that fails the layout check before packing names its mod the same way.
    clashing.push_back({"c-main/first/icon.png", std::string(256 * 1024 + 1, 'x')});
    // Same repository and commit, new contents: the next check passes only if the fetch downloads
    // again instead of reusing the earlier archive.
    host.server.reply("/o/clash/tar.gz/" + k_commit, testing::make_tar(clashing));
    EXPECT_EQ(fetch_github_bundles(clash, place).error(), "first: icon.png exceeds 256 KiB");

    // An archive without a mod is an error, not an empty list. With no tag, the message shows the
    // commit's first 7 characters.
    host.server.reply("/o/empty/tar.gz/" + k_commit, testing::make_tar({{"e-main/README", "hi"}}));
    EXPECT_EQ(fetch_github_bundles({"o", "empty", k_commit, std::nullopt, std::nullopt}, place).error(),
              "o/empty @ ccccccc holds no native mod (varneth-mod.toml and Cargo.toml).");
}

}  // namespace
}  // namespace varneth::mod_browser::github
