#include "content/native_mods/build_tool_records.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods {
namespace {

TEST(BuildToolRecords, ExpansionAndCratePlan) {
    auto expansion = read_expansion(R"({"span": {"file_name": "a.rs", "expansion": [{"file_name": "b.rs"}]}})");
    ASSERT_TRUE(expansion) << expansion.error();
    EXPECT_EQ((*expansion)->span.expansion->span.file_name, "b.rs");
    EXPECT_FALSE((*expansion)->span.expansion->span.expansion);
    EXPECT_FALSE(read_expansion("{}"));

    EXPECT_EQ(write_crate_plan({}).value(), R"({"externs":{},"link_args":[]})");
    CratePlan plan;
    plan.externs = {{"serde", "/l/libserde.rlib"}, {"anyhow", "/l/libanyhow.rlib"}};
    plan.link_args = {"-C", "opt-level=3"};
    EXPECT_EQ(write_crate_plan(plan).value(),
              R"({"externs":{"anyhow":"/l/libanyhow.rlib","serde":"/l/libserde.rlib"},"link_args":["-C","opt-level=3"]})");
    plan.externs["bad"] = std::filesystem::path("/l/\xff");
    EXPECT_FALSE(write_crate_plan(plan));
}

}  // namespace
}  // namespace varneth::native_mods
