// The content-addressed jar cache: intact jars are used as they are, wrong ones are
// reported and kept, missing ones are fetched from Modrinth only with consent.
#include "content/port/jar_cache/jar_cache.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "content/port/fetch/port_fetch.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::port::jar_cache {
namespace {

std::string sha512_of(std::string_view bytes) {
    return base::digest_hex(base::DigestKind::Sha512, bytes);
}

WantedJar wanted(std::string const& bytes) {
    return {{"mod-" + bytes}, {bytes, "1", sha512_of(bytes)}};
}

// A data folder, a loopback server in the place of Modrinth and a lookup that counts its calls.
// The lookup captures `this`, so an instance must stay where it was built.
struct Cache {
    Cache() : server(testing::LoopbackServer::https()) {
        testing::trust_test_ca(root.env());
        auto base = server.base_url();
        sources.fetch = fetch::port_fetcher({.connect_to = {"localhost:443:127.0.0.1:" + base.substr(base.rfind(':') + 1)}});
        sources.modrinth_files_host = "localhost";
        sources.version_files = [this](std::vector<JarRef> const& jars) -> Result<std::map<std::string, std::string>> {
            ++lookups;
            std::map<std::string, std::string> known;
            for (auto const& jar : jars) {
                // A jar with this id is left out of the answer, as a hash Modrinth doesn't know
                // would be.
                if (jar.id != "unknown") {
                    known[jar.sha512] = "https://localhost/" + jar.id + ".jar";
                }
            }
            return known;
        };
    }

    std::filesystem::path home() const { return root.path() / "data"; }

    testing::TempRoot root;
    testing::CannedServer server;
    JarSources sources;
    int lookups = 0;
};

JarDownloadPolicy const k_allowed{JarDownloadPolicy::Kind::Allowed};

TEST(JarCache, CachedJarsAndConsent) {
    Cache cache;
    // Nothing wanted succeeds even under the default policy, which refuses downloads, and must not
    // create the data folder.
    EXPECT_TRUE(fetch_pack_jars(cache.home(), {}, {}, cache.sources));
    EXPECT_FALSE(std::filesystem::exists(cache.home()));

    auto a = wanted("a");
    cache.root.write("data/jars/" + a.jar.sha512 + ".jar", "a");
    auto upper = a;
    // The policy refuses downloads, so success shows that the upper-case digest was lowered and
    // found the same cached file.
    std::ranges::transform(upper.jar.sha512, upper.jar.sha512.begin(), [](char c) { return std::toupper(c); });
    EXPECT_TRUE(fetch_pack_jars(cache.home(), {a, upper}, {}, cache.sources));

    auto b = wanted("b");
    // The file bears the digest of "b" but holds other bytes.
    auto b_path = cache.root.write("data/jars/" + b.jar.sha512 + ".jar", "not b");
    // "c" is missing, comes first and may be downloaded, yet the damaged "b" is what gets
    // reported, because all cached files are examined before any download.
    auto mismatch = fetch_pack_jars(cache.home(), {wanted("c"), b}, k_allowed, cache.sources).error();
    EXPECT_EQ(mismatch.kind, JarCacheError::Kind::Sha512Mismatch);
    EXPECT_EQ(mismatch.path, b_path);
    EXPECT_EQ(mismatch.actual, sha512_of("not b"));
    EXPECT_EQ(base::read_whole_file(b_path).value(), "not b");

    auto short_sum = a;
    // Put into a path unchecked, this text would lead out of the jars folder.
    short_sum.jar.sha512 = "../../etc/passwd";
    auto refused = fetch_pack_jars(cache.home(), {short_sum}, k_allowed, cache.sources).error();
    EXPECT_EQ(refused.kind, JarCacheError::Kind::JarFailed);
    EXPECT_EQ(refused.reason, "not a SHA-512");

    bool asked = false;
    // "a" is cached, so only "c" and "d" are asked about.
    JarDownloadPolicy no{JarDownloadPolicy::Kind::Asked, [&](std::vector<JarRef> const& jars) {
                             asked = true;
                             EXPECT_EQ(jars.size(), 2U);
                             return false;
                         }};
    // A plain refusal and a "no" from the callback must end in the same error.
    for (auto const& policy : {JarDownloadPolicy{}, no}) {
        auto not_allowed = fetch_pack_jars(cache.home(), {a, wanted("c"), wanted("d")}, policy, cache.sources).error();
        EXPECT_EQ(not_allowed.kind, JarCacheError::Kind::NotAllowed);
        ASSERT_EQ(not_allowed.missing.size(), 2U);
        // The missing jars keep the wanted order, which puts "d" second.
        EXPECT_EQ(not_allowed.missing[1].second, cache.home() / "jars" / (sha512_of("d") + ".jar"));
    }
    EXPECT_TRUE(asked);
    // Consent comes before the lookup, so without it not even the addresses are asked for.
    EXPECT_EQ(cache.lookups, 0);
    EXPECT_TRUE(cache.server.seen().empty());
}

TEST(JarCache, DownloadsFromModrinth) {
    Cache cache;
    auto unknown = wanted("x");
    unknown.jar.id = "unknown";
    // The addresses of "c" and "d" are known, but the unknown third jar must stop the call before
    // either is requested.
    auto failed = fetch_pack_jars(cache.home(), {wanted("c"), wanted("d"), unknown}, k_allowed, cache.sources).error();
    EXPECT_EQ(failed.kind, JarCacheError::Kind::JarFailed);
    EXPECT_EQ(failed.reason, "no exact file on Modrinth");
    EXPECT_TRUE(cache.server.seen().empty());

    // "/d.jar" gets no reply yet, so the download fails between "c", which is stored, and "e",
    // which must not be requested.
    cache.server.reply("/c.jar", "c");
    cache.server.reply("/e.jar", "e");
    failed = fetch_pack_jars(cache.home(), {wanted("c"), wanted("d"), wanted("e")}, k_allowed, cache.sources).error();
    EXPECT_EQ(failed.reason, "Modrinth jar not found");
    EXPECT_EQ(failed.jar.id, "d");
    EXPECT_EQ(base::read_whole_file(jar_cache_path(cache.home(), wanted("c").jar)).value(), "c");
    EXPECT_FALSE(cache.server.was_asked("/e.jar"));

    cache.server.reply("/d.jar", "d");
    // The second call finds "c" in the cache and fetches only the other two, so "/c.jar" has been
    // asked for once over both calls.
    EXPECT_TRUE(fetch_pack_jars(cache.home(), {wanted("c"), wanted("d"), wanted("e")}, k_allowed, cache.sources));
    EXPECT_EQ(cache.server.times_asked("/c.jar"), 1U);
}

}  // namespace
}  // namespace varneth::port::jar_cache
