// The Java jars a launch's packages name: found in the jar cache, or listed for the
// user with their exact cache paths; Modrinth asked for the exact files in batches.
#include "runs/launch/launch_jars.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "runs/launch/varneth_launch.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

// A small manifest that names one jar, lib 1.0. Only the package id and the digest vary, so two
// packages given the same digest name the very same jar.
std::string manifest(std::string const& id, std::string const& sha512) {
    return "id = \"" + id + "\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
           "[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" + sha512 + "\"\n";
}

TEST(LaunchJars, PackagesWaitForTheirJars) {
    testing::TempRoot temp;
    auto home = temp.path() / "home";
    // The digest of the exact bytes written to the cache further down, so that file counts as
    // intact.
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "lib jar");
    temp.write("home/varneth-mods/on/varneth-mod.toml", manifest("on", sha512));
    temp.write("home/varneth-mods/also/varneth-mod.toml", manifest("also", sha512));
    // A disabled package with a digest of its own: if it were counted, two jars would be wanted
    // below instead of one.
    temp.write("home/varneth-mods/off/varneth-mod.toml", manifest("off", std::string(128, 'b')));
    temp.write("home/varneth-mods.txt", "mod.on:true\nmod.also:true\nmod.off:false\n");
    // Nothing has been written under v/varneth-native-mods, so this also expects a missing folder
    // to mean no packages, not a failure.
    auto wanted = wanted_package_jars(home, temp.path() / "v/varneth-native-mods");
    ASSERT_TRUE(wanted) << wanted.error();
    ASSERT_EQ(wanted->size(), 1U);
    // Both packages share the one merged entry. "also" comes first although "on" was written first
    // and leads the mods list.
    EXPECT_EQ((*wanted)[0].mods, (std::vector<std::string>{"also", "on"}));

    auto program = temp.write("v/varneth-client", "#!/bin/sh\n");
    leases::GameCommand command{.program = program, .cwd = temp.path()};
    command.set_env("VARNETH_HOME", home.string());
    auto cached = home / "jars" / (sha512 + ".jar");
    // The empty policy doesn't allow downloads, so a missing jar ends in the list of paths.
    EXPECT_EQ(prepare_launch_jars(command, {}).error(),
              "Jar downloads were not allowed. Supply the original files at these exact cache paths, or pass "
              "--allow-jar-downloads:\nalso, on: lib 1.0: " + cached.string() + "\n");
    temp.write("home/jars/" + sha512 + ".jar", "lib jar");
    EXPECT_TRUE(prepare_launch_jars(command, {}));
    // The file keeps the name made from the old digest while its bytes change, so this passes only
    // if the content itself is hashed.
    temp.write("home/jars/" + sha512 + ".jar", "other");
    EXPECT_EQ(prepare_launch_jars(command, {}).error(),
              "SHA-512 mismatch at " + cached.string() + ": expected " + sha512 + ", got " +
                  base::digest_hex(base::DigestKind::Sha512, "other") +
                  ". Replace this cache entry with the exact original file, or remove it and retry with "
                  "--allow-jar-downloads.");
}

// Compares whole texts, so a changed space or line feed fails too. The digest mismatch text is
// compared in the test above, with a real file in the cache.
TEST(LaunchJars, JarCacheTextsTellTheExactFiles) {
    using Kind = port::jar_cache::JarCacheError::Kind;
    // The fields are the mods that need the jar, then its id, version and digest. One-letter
    // digests will do, as these texts don't print them.
    port::jar_cache::WantedJar lib{{"a", "b"}, {"lib", "1.0", "s"}};
    port::jar_cache::WantedJar core{{"c"}, {"core", "2", "t"}};
    struct Case {
        std::string label;
        port::jar_cache::JarCacheError error;
        std::string text;
    };
    std::string const not_allowed = "Jar downloads were not allowed. Supply the original files at these exact cache "
                                    "paths, or pass --allow-jar-downloads:\n";
    // Each case fills just the fields that its kind of error reads.
    for (auto const& c : std::vector<Case>{
             {"two missing jars, one needed by two mods",
              {.kind = Kind::NotAllowed, .missing = {{lib, "/j/lib.jar"}, {core, "/j/core.jar"}}},
              not_allowed + "a, b: lib 1.0: /j/lib.jar\nc: core 2: /j/core.jar\n"},
             {"no missing jar", {.kind = Kind::NotAllowed}, not_allowed},
             {"lookup failed",
              {.kind = Kind::LookupFailed, .missing = {{core, "/j/core.jar"}}, .reason = "No connection: refused"},
              "Jar metadata lookup failed: No connection: refused. Put the original files at these exact cache "
              "paths, then retry:\nc: core 2: /j/core.jar\n"},
             {"one jar failed",
              {.kind = Kind::JarFailed, .jar = lib.jar, .path = "/j/lib.jar", .reason = "answered 404"},
              "Jar lib 1.0: answered 404. Put the original file with this exact SHA-512 at /j/lib.jar, then retry."},
             {"cache unreadable",
              {.kind = Kind::CacheUnreadable, .path = "/j", .reason = "Permission denied"},
              "Cannot read or write jar cache /j: Permission denied. Check the file and its permissions before "
              "retrying."},
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(jar_cache_text(c.error), c.text);
    }
}

TEST(LaunchJars, ModrinthVersionFiles) {
    testing::TempRoot temp;
    auto server = testing::LoopbackServer::http();
    std::vector<std::size_t> batches;
    // Atomic because the test's thread sets it while the server's handler reads it on another.
    std::atomic<bool> broken{false};
    server->server().Post("/version_files", [&](httplib::Request const& request, httplib::Response& response) {
        if (broken) {
            response.status = 500;
            return;
        }
        auto body = nlohmann::json::parse(request.body);
        batches.push_back(body["hashes"].size());
        nlohmann::json answer = nlohmann::json::object();
        for (auto const& hash : body["hashes"]) {
            auto text = hash.get<std::string>();
            // Of the numbers 0 to 1000, the 101 that end in 0 get no answer, which leaves the 900
            // entries expected below.
            if (text.ends_with("0")) {
                continue;  // not on Modrinth
            }
            // Each version lists a file with another digest first, so taking the first file
            // instead of the one whose digest matches would give the wrong address.
            answer[text] = {{"files", {{{"hashes", {{"sha512", "other"}}}, {"url", "https://cdn/other"}},
                                       {{"hashes", {{"sha512", text}}}, {"url", "https://cdn/" + text}}}}};
        }
        response.set_content(answer.dump(), "application/json");
    });
    // Must be set before the lookup, which then asks the loopback server in place of Modrinth.
    temp.env().set("VARNETH_ENDPOINT_MODRINTH_API", server->base_url());
    std::vector<port::jar_cache::JarRef> jars;
    for (int i = 0; i < 1001; ++i) {
        // The number is padded with zeros to 128 characters, the length of a SHA-512 in hex, so
        // each jar has a digest of its own.
        jars.push_back({"m", "1", fmt::format("{:0128}", i)});
    }
    auto looked = modrinth_version_files(jars);
    ASSERT_TRUE(looked) << looked.error();
    auto found = *looked;
    // All 1001 digests are expected in a single request.
    EXPECT_EQ(batches, (std::vector<std::size_t>{1001}));
    EXPECT_EQ(found.size(), 900U);
    EXPECT_EQ(found.at(jars[1].sha512), "https://cdn/" + jars[1].sha512);

    broken = true;
    // The handler now answers 500 before it reads the body. The expected text holds the prefix
    // exactly once, followed by the address and the status.
    EXPECT_EQ(modrinth_version_files(jars).error(),
              "Modrinth version files: " + server->base_url() + "/version_files: HTTP status 500");
}

}  // namespace
}  // namespace varneth::launch
