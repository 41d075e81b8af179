// What the checks read of the thread's shader-API record.
#include "content/shader_packs/shader_api_record.hpp"

#include <gtest/gtest.h>

namespace varneth::shader_packs {
namespace {

TEST(ShaderApiRecord, TheThreadsRecordOrTheFallback) {
    using List = std::vector<std::string>;
    EXPECT_EQ(thread_served_shader_apis(), List{"0.2"});
    {
        ShaderApiScope scope("/games/a", [] { return CurrentShaderApi{"/games/a", {{"0.3", "0.4"}, std::nullopt}}; });
        EXPECT_EQ(thread_served_shader_apis(), (List{"0.3", "0.4"}));
    }
    EXPECT_EQ(thread_served_shader_apis(), List{"0.2"});
}

}  // namespace
}  // namespace varneth::shader_packs
