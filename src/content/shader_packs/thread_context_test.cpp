// The per-thread shader-API context.
#include "content/shader_packs/thread_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace varneth::shader_packs {
namespace {

struct Record {
    std::optional<std::filesystem::path> game_folder;
    std::string name;
};

TEST(ShaderApiContext, CellIsPerThreadAndRestored) {
    std::thread([] {
        EXPECT_FALSE(thread_state<Record>());
        EXPECT_FALSE(thread_state_is_for<Record>("/games/a"));
        {
            ScopedThreadState<Record> scope("/games/a", [] { return Record{"/games/a", "a"}; });
            EXPECT_EQ(thread_state<Record>()->name, "a");
            EXPECT_TRUE(thread_state_is_for<Record>("/games//a/"));
            EXPECT_FALSE(thread_state_is_for<Record>("/games/b"));
            std::thread([] { EXPECT_FALSE(thread_state<Record>()); }).join();
            {
                ScopedThreadState<Record> same("/games/a/", [] { return Record{"/games/a", "again"}; });
                EXPECT_EQ(thread_state<Record>()->name, "a");
            }
        }
        EXPECT_FALSE(thread_state<Record>());
        EXPECT_FALSE(swap_thread_state(Record{std::nullopt, "any"}));
        EXPECT_TRUE(thread_state_is_for<Record>("/anything"));
        with_thread_state<Record>(std::nullopt);
        EXPECT_FALSE(thread_state<Record>());
    }).join();
}

}  // namespace
}  // namespace varneth::shader_packs
