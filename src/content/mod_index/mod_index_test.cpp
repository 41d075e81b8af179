/*
 * Runs the index loader and its helpers against a loopback HTTPS server, a plain HTTP one and
 * files in a temporary root. The fixture's handler counts fetches and answers with whatever status
 * and body the test has set, so a test can tell an index fetched anew from one shared in memory or
 * read back from the stored copy. Time moves only when a test adds to the fixture's clock, which
 * its caches read through a callback. Tests set the server's answer first and load afterwards.
 */
#include "content/mod_index/mod_index.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "base/files.hpp"
#include "services/endpoints/endpoints.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_index {
namespace {

namespace fs = std::filesystem;

// One project with one version, which the loader accepts as it stands. The 64 letters give the
// digest the length of a SHA-256 in hex; no test here downloads the file.
std::string const k_document = R"({"schema": 1, "projects": [{"id": "p", "kind": "mod", "name": "P", "summary": "s",
  "license": "MIT", "source": "https://example.org/p", "versions": [{"version": "1.0", "api": "1", "game": "26.3",
  "file": {"name": "p.vmod", "url": "https://example.org/p.vmod", "size": 5, "sha256": ")" +
                               std::string(64, 'a') + R"("}}]}]})";

// A clock the test moves by hand.
struct ManualClock {
    ModIndexCache::Clock::time_point now{};
    // The callback keeps a pointer to this clock and reads `now` at each call, so the clock must
    // stay in place for as long as a cache uses it.
    std::function<ModIndexCache::Clock::time_point()> reader() {
        return [this] { return now; };
    }
};

class ModIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::trust_test_ca(root.env());
        server = testing::LoopbackServer::https();
        // The handler runs on the server's own threads, hence the atomic counter and status. The
        // body is a plain string, so it is changed only between loads.
        server->server().Get("/varneth-mods/index.json", [this](httplib::Request const&, httplib::Response& response) {
            ++fetches;
            response.status = status.load();
            // With any other status the text isn't JSON, so an index that loads then can't have
            // come from this reply.
            response.set_content(status == 200 ? body : "broken", "application/json");
        });
        address = server->base_url() + "/varneth-mods/index.json";
    }

    testing::TempRoot root;
    std::unique_ptr<testing::LoopbackServer> server;
    std::string address;
    std::string body = k_document;
    std::atomic<int> status{200};
    std::atomic<int> fetches{0};
    ManualClock clock;
};

TEST_F(ModIndexTest, LoadsKeepsAndReusesTheIndex) {
    ModIndexCache cache(clock.reader());
    auto data = root.varneth_home();
    auto first = cache.load(address, data).value();
    ASSERT_EQ(first->projects.size(), 1u);
    EXPECT_EQ(base::read_whole_file(stored_index_path(data)).value(), k_document);

    // One second short of the 600 s limit: the same pointer comes back, not just an equal index,
    // and the count stays at 1.
    clock.now += std::chrono::seconds(599);
    EXPECT_EQ(cache.load(address, data).value(), first);
    EXPECT_EQ(fetches, 1);

    // Another address (or another data folder) is another index, however fresh the first.
    auto other = root.write("other.json", R"({"schema": 1, "projects": []})");
    // A local file doesn't touch the server's count, but it takes the place of the one remembered
    // index.
    EXPECT_TRUE(cache.load(other.string(), data).value()->projects.empty());
    data = root.path() / "moved";
    // The folder differs from the first load's and the cache now remembers the other file, so this
    // is a real fetch, the second. The load after it has the same address and folder and is
    // shared.
    auto moved = cache.load(address, data).value();
    EXPECT_EQ(moved->projects.size(), 1u);
    EXPECT_EQ(cache.load(address, data).value(), moved);
    EXPECT_EQ(fetches, 2);

    // Past 600 s a failing registry gives the kept copy.
    clock.now += std::chrono::seconds(601);
    // The copy comes from the `moved` folder, where the second fetch stored it. The count of 3
    // shows that the address was tried before the copy was used.
    status = 500;
    auto kept = cache.load(address, data).value();
    EXPECT_EQ(kept->projects.size(), 1u);
    EXPECT_EQ(fetches, 3);
}

TEST_F(ModIndexTest, OwnProjectsAreThoseVarnethMakesInItsOrganisation) {
    // The closing slash belongs to the prefix: it is what separates the organisation from a longer
    // name that begins the same way.
    auto organisation = endpoints::endpoint(endpoints::Endpoint::GithubWeb) + "/varneth-labs/";
    // `authors` goes in as raw JSON, so callers pass a whole array; `id` and `source` are quoted
    // here.
    auto project = [](std::string id, std::string authors, std::string source) {
        return R"({"id": ")" + id + R"(", "kind": "mod", "name": "N", "summary": "s", "license": "MIT", "authors": )" +
               authors + R"(, "source": ")" + source + R"(", "versions": [{"version": "1.0", "api": "1", "game": "26.3",
  "file": {"name": "f.vmod", "url": "https://example.org/f.vmod", "size": 5, "sha256": ")" +
               std::string(64, 'a') + R"("}}]})";
    };
    // Only "own" meets both conditions. "shared" has a second author, "named" has the
    // organisation's name on another host, and "lower" differs in the case of one letter.
    // "lookalike" drops the closing slash and adds "-fan/x", giving ".../varneth-labs-fan/x",
    // which a comparison without the slash would accept.
    body = R"({"schema": 1, "projects": [)" + project("own", R"(["Varneth"])", organisation + "glass") + ", " +
           project("shared", R"(["Varneth", "Ann"])", organisation + "shared") + ", " +
           project("named", R"(["Varneth"])", "https://example.org/varneth-labs/named") + ", " +
           project("lookalike", R"(["Varneth"])", organisation.substr(0, organisation.size() - 1) + "-fan/x") + ", " +
           project("lower", R"(["varneth"])", organisation + "lower") + "]}";

    ModIndexCache cache(clock.reader());
    EXPECT_EQ(cache.remembered(), nullptr);
    auto index = cache.load(address, root.varneth_home());
    ASSERT_TRUE(index) << index.error();
    ASSERT_EQ((*index)->projects.size(), 5u);
    EXPECT_EQ(cache.remembered(), *index);
    // "missing" isn't in the document: an unknown id is answered with false, not an error.
    for (auto [id, own] : {std::pair{"own", true}, std::pair{"shared", false}, std::pair{"named", false},
                           std::pair{"lookalike", false}, std::pair{"lower", false}, std::pair{"missing", false}}) {
        EXPECT_EQ(is_official_project(**index, id), own) << id;
    }
}

// No case has a stored copy to fall back on, so the error that comes out is the first one, from
// the address itself.
TEST_F(ModIndexTest, FailuresWithoutAKeptCopy) {
    struct Case {
        std::string name;
        std::function<std::string()> address;
        std::string error;
    };
    // Each function sets up the server and then gives the address. The cases run in order and
    // share the server, so the second must put the status back to 200 after the first left it at
    // 500.
    std::vector<Case> cases = {
        {"status", [&] { status = 500; return address; }, "The mod registry answered 500."},
        {"schema 2", [&] { status = 200; body = R"({"schema": 2})"; return address; },
         "the mod index is schema 2; this build reads 1: update Varneth"},
        {"missing local file", [&] { return (root.path() / "none.json").string(); }, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ModIndexCache cache(clock.reader());
        // Called before the load because the call is also what sets the server's answer.
        auto where = c.address();
        auto loaded = cache.load(where, root.path() / "empty-data");
        ASSERT_FALSE(loaded);
        // An empty expected error stands for a text ending in the system's own reason; only the
        // path in front of it is compared.
        if (c.error.empty()) {
            EXPECT_TRUE(loaded.error().starts_with(where + ": ")) << loaded.error();
        } else {
            EXPECT_EQ(loaded.error(), c.error);
        }
    }
    // A failed load leaves nothing behind, not even the data folder it was given.
    EXPECT_FALSE(fs::exists(root.path() / "empty-data"));
}

TEST_F(ModIndexTest, ChosenVersionsReadOnlyAsAnObjectOfTexts) {
    struct Case {
        std::optional<std::string> file;
        // No file, a wrong top-level shape and broken JSON read as empty. One value that isn't a
        // string empties the whole map: with "b" as the number 2, the good entry "a" is dropped
        // too.
        std::map<std::string, std::string> expected;
    } const cases[] = {
        {std::nullopt, {}},
        {R"({"a": "1.0", "b": "2.0"})", {{"a", "1.0"}, {"b", "2.0"}}},
        {R"({"a": "1.0", "b": 2})", {}},
        {R"(["a"])", {}},
        {"not json", {}},
    };
    for (auto const& c : cases) {
        auto home = root.path() / "home";
        // Clears the previous round's file, without which the case with no file could read an
        // older one.
        fs::remove_all(home);
        if (c.file) root.write("home/mod-browser/chosen-versions.json", *c.file);
        EXPECT_EQ(read_chosen_versions(home), c.expected) << c.file.value_or("none");
    }
}

TEST_F(ModIndexTest, LocalFileAllowsLocalVersionFiles) {
    auto text = k_document;
    text.replace(text.find("https://example.org/p.vmod"), 26, "file:///srv/p.vmod");
    auto file = root.write("index.json", text);
    ModIndexCache cache(clock.reader());
    auto loaded = cache.load(file.string(), root.varneth_home()).value();
    EXPECT_EQ(loaded->projects.size(), 1u);
}

TEST_F(ModIndexTest, PlainHttpOnlyFromThisComputer) {
    auto plain = testing::LoopbackServer::http();
    plain->server().Get("/index.json", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(k_document, "application/json");
    });
    ModIndexCache cache(clock.reader());
    auto loaded = cache.load(plain->base_url() + "/index.json", root.varneth_home());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ((*loaded)->projects.size(), 1u);

    ModIndexCache other(clock.reader());
    // A fresh cache and a folder with no stored copy, so neither can stand in for the refused
    // address.
    auto refused = other.load("http://example.org/index.json", root.path() / "empty-data");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "The mod registry http://example.org/index.json is a plain http:// address: Varneth reads its registry "
              "over https:// only (http:// only from this computer, localhost or 127.0.0.1).");
}

TEST_F(ModIndexTest, AddressFromTheEnvironment) {
    root.env().set("VARNETH_MOD_INDEX", address);
    EXPECT_EQ(mod_index_url(), address);
    // Set but empty counts as not set, so the built-in endpoint is given.
    root.env().set("VARNETH_MOD_INDEX", "");
    EXPECT_EQ(mod_index_url(), endpoints::endpoint(endpoints::Endpoint::ModIndex));
    EXPECT_TRUE(mod_index_url().ends_with("/varneth-mods/index.json"));
}

}  // namespace
}  // namespace varneth::mod_index
