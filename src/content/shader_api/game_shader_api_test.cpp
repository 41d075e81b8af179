#include "content/shader_api/game_shader_api.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_root.hpp"

namespace varneth::game_shader_api {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

constexpr std::string_view k_reply = R"({"content":{"shader":{"api":["0.2","0.3"]}}})";

// An installed version whose client runs `body` and counts its starts in "starts".
void install_client(TempRoot& root, std::string const& version, std::string const& body) {
    auto folder = root.launcher_home() / "versions" / version;
    root.write(folder / ".installed", "");
    auto client = root.write(folder / "varneth-client",
                             "#!/bin/bash\necho start >> '" + (folder / "starts").string() + "'\n" + body + "\n");
    fs::permissions(client, fs::perms::owner_all);
}

int starts(TempRoot& root, std::string const& version) {
    std::ifstream file(root.launcher_home() / "versions" / version / "starts");
    int count = 0;
    for (std::string line; std::getline(file, line);) ++count;
    return count;
}

TEST(ShaderApiQuery, ReadsOnlyAWholeGoodReply) {
    TempRoot root;
    struct Case {
        std::string name;
        std::string body;
        std::optional<std::vector<std::string>> expected;
    };
    std::string const reply(k_reply);
    std::vector<Case> const cases{
        {"two versions in order", "printf '%s\\n' '" + reply + "'", std::vector<std::string>{"0.2", "0.3"}},
        {"a second JSON value after it", "printf '%s %s' '" + reply + "' '{}'", std::nullopt},
        {"a failing exit", "printf '%s' '" + reply + "'; exit 3", std::nullopt},
        {"an empty list", R"(printf '{"content":{"shader":{"api":[]}}}')", std::nullopt},
        {"more than 64 KiB", "head -c 70000 /dev/zero | tr '\\0' ' '; printf '%s' '" + reply + "'", std::nullopt},
        {"still running at the limit", "sleep 30", std::nullopt},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(cases[at].name);
        auto version = "run-" + std::to_string(at);
        install_client(root, version, cases[at].body);
        EXPECT_EQ(run_launch_api(version, std::chrono::milliseconds(1500)), cases[at].expected);
    }
    SCOPED_TRACE("no client program");
    EXPECT_EQ(run_launch_api("not-installed"), std::nullopt);
}

TEST(ShaderApiQuery, AsksEachVersionOnce) {
    TempRoot root;
    install_client(root, "once", "printf '%s' '" + std::string(k_reply) + "'");
    ShaderApiAnswer const served{{"0.2", "0.3"}, std::nullopt};
    EXPECT_EQ(query_shader_api("once", false), served);
    EXPECT_EQ(query_shader_api("once", true), served);
    EXPECT_EQ(starts(root, "once"), 1);

    install_client(root, "broken", "exit 1");
    auto key = installed_version_stamp("broken");
    ASSERT_TRUE(key.marker_time);
    ShaderApiAnswer const pending{{"0.2"}, key};
    EXPECT_EQ(query_shader_api("broken", false), pending);
    EXPECT_EQ(query_shader_api("broken", false), pending);
    EXPECT_EQ(starts(root, "broken"), 1) << "a recent failure is reused";
    EXPECT_EQ(query_shader_api("broken", true), pending);
    EXPECT_EQ(starts(root, "broken"), 2) << "a forced query off the window's thread asks again";

    EXPECT_EQ(query_shader_api(std::nullopt, true), (ShaderApiAnswer{{"0.2"}, std::nullopt}));
    root.write(root.launcher_home() / "versions/unmarked/varneth-client", "");
    EXPECT_EQ(query_shader_api("unmarked", true), (ShaderApiAnswer{{"0.2"}, std::nullopt}))
        << "nothing to ask without a marker";
}

TEST(ShaderApiQuery, AFailedRetryKeepsTheGoodAnswer) {
    VersionKey key{"kept", std::pair<std::int64_t, std::int64_t>(1, 2)};
    std::vector<std::string> const good{"0.3"};
    auto before = shader_api_generation();
    EXPECT_EQ(store_shader_api(key, good), good);
    EXPECT_EQ(shader_api_generation(), before + 1);
    EXPECT_EQ(store_shader_api(key, std::nullopt), good);
    EXPECT_EQ(store_shader_api(key, good), good);
    EXPECT_EQ(shader_api_generation(), before + 1) << "the same answer again is no news";
}

TEST(ShaderApiQuery, TheWindowThreadNeverWaits) {
    TempRoot root;
    install_client(root, "windowed", "printf '%s' '" + std::string(k_reply) + "'");
    std::thread([&] {
        mark_ui_thread();
        auto before = shader_api_generation();
        EXPECT_EQ(query_shader_api("windowed", true), (ShaderApiAnswer{{"0.2"}, installed_version_stamp("windowed")}));
        // Bounded: the stand-in answers at once.
        for (int tries = 0; tries < 1000 && query_shader_api("windowed", false).pending_key; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(shader_api_generation(), before);
        EXPECT_EQ(query_shader_api("windowed", false), (ShaderApiAnswer{{"0.2", "0.3"}, std::nullopt}));
    }).join();
    EXPECT_EQ(starts(root, "windowed"), 1);
}

TEST(ShaderApiQuery, ScopesNestAndRestore) {
    TempRoot root;
    std::thread([&] {
        EXPECT_TRUE(shader_api_cached()) << "no installed version: nothing to ask";
        {
            auto first = shader_api_of_version(root.path() / "a");
            EXPECT_EQ(shader_packs::thread_state<CurrentShaderApi>()->game_folder, root.path() / "a");
            {
                auto second = shader_api_of_version(root.path() / "b");
                EXPECT_EQ(shader_packs::thread_state<CurrentShaderApi>()->game_folder, root.path() / "b");
            }
            EXPECT_EQ(shader_packs::thread_state<CurrentShaderApi>()->game_folder, root.path() / "a");
            EXPECT_EQ(served_shader_apis(), std::vector<std::string>{"0.2"});
        }
        EXPECT_FALSE(shader_packs::thread_state<CurrentShaderApi>());

        install_client(root, "silent", "exit 0");
        auto scope = shader_api_of_version(root.path() / "c");
        auto cached = shader_api_cached();
        ASSERT_FALSE(cached);
        EXPECT_EQ(cached.error(), "the installed game didn't say which shader API it serves. Try again");
    }).join();
}

}  // namespace
}  // namespace varneth::game_shader_api
