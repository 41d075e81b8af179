#include "content/native_mods/left_out.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace varneth::native_mods {
namespace {

TEST(LeftOutRecords, ReadsEntriesOrNothing) {
    using Json = nlohmann::ordered_json;
    struct Case {
        char const* json;
        std::optional<LeftOut> expected;
    } cases[] = {
        {R"({"id": "a", "version": "1", "why": "clash"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "clash", "with": "b"})", LeftOut{"a", "1", LeftOutKind::Clash, "b"}},
        {R"({"id": "a", "version": "1", "why": "did-not-build", "with": "b"})",
         LeftOut{"a", "1", LeftOutKind::DidNotBuild, std::nullopt}},
        {R"({"id": "a", "version": "1", "why": "mystery"})", LeftOut{"a", "1", LeftOutKind::OtherVersion, std::nullopt}},
        {R"({"id": "a", "version": 1, "why": "newer", "with": "b"})", std::nullopt},
        {R"({"id": "a", "version": "1", "why": "needs", "with": 2})", std::nullopt},
        {R"(["a", "1", "clash", "b"])", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_left_out(Json::parse(c.json)), c.expected);
    }
}

}  // namespace
}  // namespace varneth::native_mods
