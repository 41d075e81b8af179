// The compiler-wrapper start check: when the launcher is the internals check's
// wrapper, which arguments the compiler gets and which status the wrapper ends with;
// every near miss starts the launcher as usual.
#include "content/native_mods/rustc_adapter.hpp"
#include "content/native_mods/build_tool_records.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

class RustcWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        for (char const* name : {"VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", "VARNETH_INTERNALS_CHECK_MOD", "RUSTC",
                                 "CARGO_MANIFEST_DIR"}) {
            root.env().unset(name);
        }
        rustc = tools.add_recorder("rustc").string();
    }

    std::optional<int> start(std::vector<std::string> args) {
        std::vector<char const*> argv{"varneth-launcher"};
        for (auto const& arg : args) argv.push_back(arg.c_str());
        return rustc_adapter_main(argv);
    }

    testing::TempRoot root;
    testing::StandInPath tools{root.path() / "bin"};
    std::string rustc;
};

TEST_F(RustcWrapper, OnlyTheExactCompilerUnderTheCheckIsWrapped) {
    std::string mod = (root.path() / "mod").string();
    struct Case {
        char const* what;
        bool check;
        bool compiler;
        std::vector<std::string> args;
        std::optional<std::string> manifest;
        std::optional<int> status;
        std::vector<std::string> received;
    } const cases[] = {
        {"no check", false, true, {rustc, "-vV"}, std::nullopt, std::nullopt, {}},
        {"no RUSTC", true, false, {rustc, "-vV"}, std::nullopt, std::nullopt, {}},
        {"no arguments", true, true, {}, std::nullopt, std::nullopt, {}},
        {"another spelling", true, true, {rustc + "/", "-vV"}, std::nullopt, std::nullopt, {}},
        {"a dependency", true, true, {rustc, "--crate-name", "dep", ""}, mod + "/", 0, {"--crate-name", "dep", ""}},
        {"the checked crate", true, true, {rustc, "--crate-name", "m"}, mod, 0,
         {"--crate-name", "m", "--force-warn=deprecated"}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        each.check ? root.env().set("VARNETH_INTERNALS_CHECK_MOD", mod) : root.env().unset("VARNETH_INTERNALS_CHECK_MOD");
        each.compiler ? root.env().set("RUSTC", rustc) : root.env().unset("RUSTC");
        each.manifest ? root.env().set("CARGO_MANIFEST_DIR", *each.manifest) : root.env().unset("CARGO_MANIFEST_DIR");
        auto calls_before = tools.calls("rustc").size();
        EXPECT_EQ(start(each.args), each.status);
        auto calls = tools.calls("rustc");
        if (each.status) {
            ASSERT_EQ(calls.size(), calls_before + 1);
            EXPECT_EQ(calls.back(), each.received);
        } else {
            EXPECT_EQ(calls.size(), calls_before);
        }
    }
}

TEST_F(RustcWrapper, TheCompilersEndIsTheWrappers) {
    root.env().set("VARNETH_INTERNALS_CHECK_MOD", "/m");
    struct Case {
        char const* what;
        std::string compiler;
        int status;
    } const cases[] = {
        {"exit 101", tools.add("failing", "exit 101").string(), 101},
        {"a signal", tools.add("killed", "kill -9 $$").string(), 1},
        {"missing", (root.path() / "gone").string(), 1},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        root.env().set("RUSTC", each.compiler);
        EXPECT_EQ(start({each.compiler, "x.rs"}), each.status);
    }

    // The plan road comes first; it doesn't start the check's compiler.
    root.env().set("RUSTC", rustc);
    root.env().set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", "/plan.json");
    EXPECT_EQ(start({rustc, "x.rs"}), 1);
    EXPECT_TRUE(tools.calls("rustc").empty());
}

TEST_F(RustcWrapper, ThePlanAddsTheGameToItsPackagesOnly) {
    std::string mod = (root.path() / "pkg").string();
    Plan plan{rustc, "x86_64-unknown-linux-gnu", std::nullopt, std::nullopt,
                   {"/game/deps", "/game/host"}, "/game/native",
                   {{fs::path(mod), {{{"mod_api", "/game/deps/libmod_api.so"}}, {"-lasound"}}}}};
    auto plan_file = root.write("rustc-plan.json", write_rustc_plan(plan).value());
    root.env().set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", plan_file.string());
    std::vector<std::string> added{"-L", "dependency=/game/deps", "-L", "dependency=/game/host", "-L",
                                   "native=/game/native", "-C", "prefer-dynamic", "--extern",
                                   "mod_api=/game/deps/libmod_api.so", "-C", "link-arg=-lasound"};
    struct Case {
        char const* what;
        std::string manifest;
        std::vector<std::string> args;
        std::vector<std::string> extra;
    };
    std::vector<std::string> lib{"--crate-type", "lib", "--target", "x86_64-unknown-linux-gnu"};
    std::vector<Case> const cases{
        {"a listed package", mod + "/", lib, added},
        {"another package", (root.path() / "dep").string(), lib, {}},
        {"a proc-macro", mod, {"--crate-type", "proc-macro", "--target=x86_64-unknown-linux-gnu"}, {}},
        {"the host's own build", mod, {"--crate-type", "lib"}, {}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        root.env().set("CARGO_MANIFEST_DIR", each.manifest);
        std::vector<std::string> args{rustc};
        args.insert(args.end(), each.args.begin(), each.args.end());
        EXPECT_EQ(start(args), 0);
        auto expected = each.args;
        expected.insert(expected.end(), each.extra.begin(), each.extra.end());
        EXPECT_EQ(tools.calls("rustc").back(), expected);
    }

    // Another compiler never runs; a cache wrapper gets the whole command.
    auto calls = tools.calls("rustc").size();
    EXPECT_EQ(start({(root.path() / "other-rustc").string(), "x.rs"}), 1);
    EXPECT_EQ(tools.calls("rustc").size(), calls);
    plan.cache_wrapper = tools.add_recorder("sccache");
    root.write("rustc-plan.json", write_rustc_plan(plan).value());
    EXPECT_EQ(start({rustc, "x.rs"}), 0);
    EXPECT_EQ(tools.calls("sccache").back(), (std::vector<std::string>{rustc, "x.rs"}));
}

TEST(RustcPlan, ReadStrictlyWrittenInOrder) {
    std::string base = R"("rustc":"/r","target":"t","search":["/d"],"native":"/n","crates":{)";
    struct Case {
        char const* what;
        std::string text;
        bool reads;
    } const cases[] = {
        {"no wrappers", "{" + base + "}}", true},
        {"null wrappers", "{" + base + R"(},"cache_wrapper":null,"workspace_wrapper":null})", true},
        {"an unknown key", "{" + base + R"(},"extra":1})", false},
        {"an unknown bindings key", "{" + base + R"("/p":{"externs":{},"link_args":[],"x":1}}})", false},
        {"null search", R"({"rustc":"/r","target":"t","search":null,"native":"/n","crates":{}})", false},
        {"no rustc", R"({"target":"t","search":[],"native":"/n","crates":{}})", false},
        {"text after", "{" + base + "}} x", false},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(read_rustc_plan(each.text).has_value(), each.reads);
    }
    auto merged = read_rustc_plan("{" + base +
                                  R"("/p/":{"externs":{"a":"/1"},"link_args":[]},"/p":{"externs":{"b":"/2"},"link_args":[]}}})");
    ASSERT_TRUE(merged) << merged.error();
    ASSERT_EQ(merged->crates.size(), 1u);
    EXPECT_TRUE(merged->crates.begin()->second.externs.contains("b"));
    EXPECT_EQ(write_rustc_plan(read_rustc_plan("{" + base + "}}").value()).value(),
              R"({"rustc":"/r","target":"t","cache_wrapper":null,"workspace_wrapper":null,"search":["/d"],"native":"/n","crates":{}})");
}

}  // namespace
}  // namespace varneth::native_mods
