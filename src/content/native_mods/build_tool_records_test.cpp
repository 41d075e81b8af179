#include "content/native_mods/build_tool_records.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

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

TEST(BuildToolRecords, CheckRunLines) {
    auto plain = read_cargo_message(R"({"reason":"build-finished","success":true})");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->message);
    auto deep = read_cargo_message(
        R"({"package_id":"x","reason":"compiler-message","manifest_path":"/m/Cargo.toml","message":{"level":"warning",)"
        R"("message":"old","code":{"code":"deprecated","explanation":null},"spans":[{"file_name":"src/a.rs","line_start":1,)"
        R"("expansion":{"span":{"file_name":"b.rs","expansion":{"span":{"file_name":"/c.rs"}}}}}]}})");
    ASSERT_TRUE(deep) << deep.error();
    EXPECT_EQ(deep->message->code->code, "deprecated");
    EXPECT_EQ(deep->message->spans[0].expansion->span.expansion->span.file_name, "/c.rs");
    EXPECT_EQ(read_cargo_message(R"({"reason":"compiler-message","message":{"level":"error","message":"m"}})").error(),
              "missing field `spans`");
    EXPECT_TRUE(read_cargo_message(R"({"reason":"r","message":{"level":"e","message":"m","code":null,"spans":[]}})"));
}

TEST(BuildToolRecords, RegistryBuildMessages) {
    testing::TempRoot root;
    auto file = root.write("cargo-messages.jsonl",
                           R"({"reason":"build-script-executed","package_id":"p1","linked_paths":["native=/x"]})"
                           "\n\n"
                           R"({"package_id":"p2","filenames":["/t/libp2.so"],"target":{"kind":["cdylib"],"name":"p2"},"reason":"compiler-artifact"})"
                           "\r\n"
                           R"({"reason":"compiler-artifact","package_id":"m","filenames":["/t/libm.so"],"target":{"kind":["proc-macro"]}})"
                           "\n"
                           R"({"reason":"compiler-message","message":{"rendered":null}})"
                           "\n"
                           R"({"reason":"compiler-message","message":{"rendered":"error[E0308]: mismatched types"}})"
                           "\n"
                           R"({"reason":"Compiler-Message","anything":1})"
                           "\n");
    auto kept = read_cargo_messages(file);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_EQ(kept->build_scripts.size(), 1u);
    EXPECT_EQ(kept->build_scripts[0].linked_paths, std::vector<std::string>{"native=/x"});
    ASSERT_EQ(kept->artifacts.size(), 1u);
    EXPECT_EQ(kept->artifacts[0].package_id, "p2");
    EXPECT_EQ(kept->rendered_messages, std::vector<std::string>{"error[E0308]: mismatched types"});

    root.write("cargo-messages.jsonl", R"({"reason":3})");
    EXPECT_FALSE(read_cargo_messages(file));
    root.write("cargo-messages.jsonl", R"({"package_id":"p"})");
    EXPECT_EQ(read_cargo_messages(file).error(), "Cargo build messages: missing field `reason`");
}

}  // namespace
}  // namespace varneth::native_mods
