// The fetch step against a loopback HTTPS server reached as https://localhost/: each
// way a jar can arrive, or not, ends in its outcome and the summary line.
#include "content/port/downloads/jar_fetch.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/port/fetch/port_fetch.hpp"
#include "content/port/downloads/jar_download.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::port::downloads {
namespace {

using port_pack::FetchHow;
using port_pack::FetchOutcome;
using port_pack::Pack;
using port_pack::PackFile;
using port_pack::Placement;
using port_pack::Record;
using port_pack::last_path_segment;
using port_pack::load_fetched;
using port_pack::save_pack;

std::string sha1_of(std::string_view bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

PackFile pack_file(std::string path, std::optional<std::string> sha1 = {}, std::vector<std::string> downloads = {}) {
    PackFile file;
    file.path = std::move(path);
    file.sha1 = std::move(sha1);
    file.downloads = std::move(downloads);
    return file;
}

// Class "content" and tier "data" satisfy content_data_filter, the request's default `select`, so
// the rows made here are selected.
Record row_for(std::string key, std::string path) {
    Record row;
    row.key = std::move(key);
    row.path = std::move(path);
    row.mod_class = "content";
    row.tier = "data";
    return row;
}

// A temporary port folder, a canned HTTPS server and a request wired to both. The `progress`
// callback holds `this`, so a Port must stay where it was built and outlive the calls made with
// its request.
struct Port {
    Port() : server(testing::LoopbackServer::https()) {
        testing::trust_test_ca(root.env());
        auto base = server.base_url();
        // Requests keep naming localhost on port 443, which the host check sees; only the
        // connection is led to the server's own port, cut from the end of its base URL.
        request.fetch = fetch::port_fetcher({.connect_to = {"localhost:443:127.0.0.1:" + base.substr(base.rfind(':') + 1)}});
        request.port = root.path() / "port";
        request.allowed_hosts = {"localhost"};
        request.hosts = {"localhost", "", "", "", "localhost"};
        request.progress = [this](std::string const& line) { lines.push_back(line); };
        std::filesystem::create_directories(request.port);
    }

    testing::TempRoot root;
    testing::CannedServer server;
    FetchRequest request;
    std::vector<std::string> lines;
};

TEST(JarFetch, EveryWayAJarArrives) {
    Port port;
    Pack pack;
    pack.format = "mrpack";
    pack.loader = "neoforge";
    pack.loader_version = "21.1.1";
    // The first address of a.jar is on a host that isn't allowed, so the outcome must show the
    // second one.
    pack.files = {pack_file("mods/a.jar", sha1_of("A"), {"https://elsewhere.example/a.jar", "https://localhost/a.jar"}),
                  pack_file("mods/b.jar", sha1_of("B")),
                  pack_file("mods/c.jar", sha1_of("C")),
                  pack_file("mods/curseforge-1-2"),
                  pack_file("mods/e.jar"),
                  pack_file("mods/f.jar", sha1_of("F"), {"https://localhost/f.jar"})};
    pack.files[3].curseforge = std::pair<std::uint64_t, std::uint64_t>{1, 2};
    ASSERT_TRUE(save_pack(port.request.port / "pack.json", pack));
    port.root.write("port/jars/c.jar", "C");
    // The instance has this jar but no minecraftinstance.json, so b.jar is found by its digest,
    // while the ids 1 and 2 of the CurseForge file lead to no installed name.
    port.root.write("instance/mods/deep/b.jar", "B");
    port.request.instance = port.root.path() / "instance";
    port.server.reply("/a.jar", "A");
    port.server.reply("/f.jar", "not F");
    auto loader = "/releases/net/neoforged/neoforge/21.1.1/neoforge-21.1.1-universal.jar";
    // One digit short of a SHA-1, so the loader's checksum is refused and the loader jar itself
    // isn't requested.
    port.server.reply(std::string(loader) + ".sha1", std::string(39, 'a'));
    for (auto const& file : pack.files) {
        port.request.rows.push_back(row_for(std::string(last_path_segment(file)), file.path));
    }
    // Selected but absent from the pack: it yields no outcome, yet it raises the total in the
    // progress lines to seven.
    port.request.rows.push_back(row_for("skipped", "mods/none.jar"));

    auto outcomes = fetch_port_jars(port.request).value();
    ASSERT_EQ(outcomes.size(), 6U);
    EXPECT_EQ(outcomes[0], (FetchOutcome{"a.jar", "a.jar", FetchHow::Downloaded, "https://localhost/a.jar"}));
    EXPECT_EQ(outcomes[1].how, FetchHow::Local);
    EXPECT_EQ(outcomes[2].how, FetchHow::Present);
    EXPECT_EQ(outcomes[3].how, FetchHow::NeedsKey);
    EXPECT_EQ(outcomes[4], (FetchOutcome{"e.jar", "e.jar", FetchHow::NotFound, "no download link in the pack"}));
    EXPECT_EQ(outcomes[5].detail,
              fmt::format("https://localhost/f.jar: SHA-1 {}, the pack says {}", sha1_of("not F"), sha1_of("F")));
    EXPECT_EQ(base::read_whole_file(port.request.port / "jars/a.jar").value(), "A");
    EXPECT_EQ(base::read_whole_file(port.request.port / "jars/b.jar").value(), "B");
    // The bytes arrived but failed the digest test, so they must not take the destination's name.
    EXPECT_FALSE(std::filesystem::exists(port.request.port / "jars/f.jar"));
    // What fetch.json holds must read back as the very outcomes that were returned.
    EXPECT_EQ(load_fetched(port.request.port / "fetch.json")->files, outcomes);
    EXPECT_EQ(port.lines.back(), "jars: 1 downloaded, 1 copied, 1 already here, 1 on CurseForge only (CurseForge "
                                 "downloads coming soon), 1 not found, 1 failed");
    // The loader's failure appears as a progress line only; the call above still returned its
    // outcomes.
    EXPECT_NE(std::ranges::find(port.lines, fmt::format("loader: https://localhost{}.sha1: no SHA-1 (structures keep "
                                                        "only vanilla biome tags)",
                                                        loader)),
              port.lines.end());
    EXPECT_EQ(port.lines.front(), "1/7 a.jar");
    // The failed f.jar must not leave its partial file behind either.
    for (auto const& entry : std::filesystem::directory_iterator(port.request.port / "jars")) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    }

    // A second run finds the jars in place; the loader arrives with a good checksum.
    port.server.reply(std::string(loader) + ".sha1", sha1_of("loader") + "\n");
    port.server.reply(loader, "loader");
    port.lines.clear();
    outcomes = fetch_port_jars(port.request).value();
    EXPECT_EQ(outcomes[0].how, FetchHow::Present);
    // The checksum was served with a newline at its end, so this also covers the trimming before
    // the digits are tested.
    EXPECT_EQ(base::read_whole_file(port.request.port / "loader/neoforge-21.1.1-universal.jar").value(), "loader");
}

TEST(JarFetch, NamesAndLoaderPlaces) {
    Port port;
    Pack pack;
    // The last segments are "..", "a:b.jar" and an empty name, each refused before a destination
    // path is built from it.
    pack.files = {pack_file("mods/.."), pack_file("mods/a:b.jar"), pack_file("mods/")};
    ASSERT_TRUE(save_pack(port.request.port / "pack.json", pack));
    port.request.rows = {row_for("x", "mods/.."), row_for("y", "mods/a:b.jar"), row_for("z", "mods/")};
    auto outcomes = fetch_port_jars(port.request).value();
    EXPECT_EQ(outcomes[0].detail, ".. is not a plain file name");
    EXPECT_EQ(outcomes[1].detail, "a:b.jar is not a plain file name");
    EXPECT_EQ(outcomes[2].detail, " is not a plain file name");
    // The line begins with the row's key, while the detail quotes the file name. It comes first
    // because a refused name ends the row before any "1/3" line.
    EXPECT_EQ(port.lines[0], "x: failed (.. is not a plain file name)");

    PortHosts hosts{"cdn.example", "", "", "", "maven.example"};
    EXPECT_EQ(neoforge_loader_download("/p", "neoforge", "1.2.3", hosts)->first, "/p/loader/neoforge-1.2.3-universal.jar");
    // The version becomes part of a file name, so an empty one, a double dot, a slash, a space and
    // an overlong text must each give no download.
    for (std::string version : {"", "1..2", "a/b", "a b", "12345678901234567890123456789012345678901234567890123456789012345"}) {
        EXPECT_FALSE(neoforge_loader_download("/p", "neoforge", version, hosts)) << version;
    }
    EXPECT_FALSE(neoforge_loader_download("/p", "forge", "1.2.3", hosts));

    Cache cache;
    cache.versions["ab"] = nlohmann::ordered_json::parse(R"({"files": [{"hashes": {"sha1": "other"}, "url":
        "https://cdn.example/x.jar"}, {"hashes": {"sha1": "ab"}, "url": "https://evil.example/ab.jar"},
        {"hashes": {"sha1": "ab"}, "url": "https://cdn.example/ab.jar"}]})");
    // Without a SHA-1 the file's own links are tried: the first has a host that isn't allowed and
    // the second is plain http, which leaves the third.
    EXPECT_EQ(allowed_version_file(pack_file("m", std::nullopt, {"https://evil.example/a", "http://cdn.example/a",
                                                                   "https://cdn.example/a"}),
                                   cache, hosts),
              "https://cdn.example/a");
    // Nothing is expected although the cache's third entry has the digest "ab" on the allowed
    // host: the second entry carries the same digest on another host and comes before it.
    EXPECT_FALSE(allowed_version_file(pack_file("m", "ab"), cache, hosts));
}

TEST(JarFetch, ModrinthCacheFile) {
    testing::TempRoot root;
    // An empty file, a null, an object without "projects" and one with text after its end must
    // each load as a cache without versions.
    for (auto text : {"", "null", R"({"versions": {}})", R"({"versions": {}, "projects": {}} x)"}) {
        auto path = root.write("bad.json", text);
        EXPECT_TRUE(load_modrinth_cache(path).versions.empty()) << text;
    }
    auto path = root.write("m.json", R"({"versions": {"b": {"z": 1, "a": 2}, "a": {}}, "projects": {}, "extra": 1})");
    auto cache = load_modrinth_cache(path);
    // The versions come out sorted by key, "a" before "b", while the object inside "b" keeps its
    // own order of "z" before "a". The unknown "extra" is dropped.
    EXPECT_EQ(modrinth_cache_text(cache), R"({
  "versions": {
    "a": {},
    "b": {
      "z": 1,
      "a": 2
    }
  },
  "projects": {}
})");
}

TEST(JarFetch, VersionReplies) {
    using Json = nlohmann::ordered_json;
    // A version may also come as an array of its fields in order: here the one field, the file
    // list, is present and empty. The bare [] below lacks that field, which is an error.
    EXPECT_TRUE(read_version(Json::parse("[[]]")).value().files.empty());
    EXPECT_EQ(read_version(Json::parse("[]")).error(), "invalid length 0, expected struct Version with 1 element");
    EXPECT_EQ(read_version(Json::parse("[[], 1]")).error(), "invalid length 2, expected fewer elements in array");
    EXPECT_FALSE(read_version(Json::parse("3")));
    EXPECT_FALSE(read_version(Json::parse("[3]")));
    // In array form a file is its hashes first and its address second; the swapped pair further
    // down is refused.
    EXPECT_EQ(read_version_file(Json::parse(R"([{"sha1": "ab"}, "https://x"])")).value(),
              (File{{{"sha1", "ab"}}, "https://x"}));
    EXPECT_EQ(read_version(Json::parse(R"([[[{"sha1": "ab"}, "https://x"]]])")).value().files.size(), 1U);
    EXPECT_EQ(read_version_file(Json::parse(R"([{}])")).error(), "invalid length 1, expected struct File with 2 elements");
    EXPECT_EQ(read_version_file(Json::parse(R"([{}, "u", 1])")).error(),
              "invalid length 3, expected fewer elements in array");
    EXPECT_FALSE(read_version_file(Json::parse(R"(["https://x", {"sha1": "ab"}])")));
    // A hash must be a string; the number isn't converted.
    EXPECT_FALSE(read_version_file(Json::parse(R"([{"sha1": 1}, "https://x"])")));
    // In object form the unknown fields "size" and "id" are passed over, whereas an extra array
    // element is an error.
    EXPECT_EQ(read_version(Json::parse(R"({"files": [{"hashes": {}, "url": "u", "size": 1}], "id": "v"})"))->files.size(), 1U);
}

TEST(JarFetch, ModrinthJarDownload) {
    Port port;
    port.server.reply("/m.jar", "jar");
    port.server.reply("/m2.jar", "jar");
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "jar");
    auto destination = port.request.port / "m.jar";
    ASSERT_TRUE(download_modrinth_jar("https://localhost/m.jar", sha512, destination, "localhost", port.request.fetch));
    // A 404 gets a fixed text without the address, unlike the same case through download_checked
    // at the end of this test.
    EXPECT_EQ(download_modrinth_jar("https://localhost/none.jar", sha512, destination, "localhost", port.request.fetch)
                  .error(),
              "Modrinth jar not found");
    // A digest mismatch comes back as the bare reason; through download_checked the address would
    // stand before it, as for f.jar in the first test.
    EXPECT_EQ(download_modrinth_jar("https://localhost/m2.jar", std::string(128, '0'), port.request.port / "m2.jar",
                                    "localhost", port.request.fetch)
                  .error(),
              fmt::format("SHA-512 {}, the pack says {}", sha512, std::string(128, '0')));
    // No SHA-1 is given, which is allowed, and the 404 is reported before a digest would matter.
    EXPECT_EQ(download_checked("https://localhost/none.jar", std::nullopt, destination, Placement::Replace,
                               port.request.allowed_hosts, port.request.fetch)
                  .error(),
              "https://localhost/none.jar: not found");
}

}  // namespace
}  // namespace varneth::port::downloads
