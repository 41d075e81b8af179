// The compiler-wrapper start check: when the launcher is the internals check's
// wrapper, which arguments the compiler gets and which status the wrapper ends with;
// every near miss starts the launcher as usual.
#include "content/native_mods/rustc_adapter.hpp"
#include "content/native_mods/build_tool_records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

// The fixture's own recorder stands in for the compiler, so a test can tell from the recorded
// calls whether a compiler was started and with which arguments. The launcher's main function is
// called in the test process, with no launcher started.
class RustcWrapper : public ::testing::Test {
protected:
    // The variables are cleared first because any of them, left over from the surrounding
    // environment, could put a case on another road. Each test then sets just those it needs.
    void SetUp() override {
        for (char const* name : {"VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", "VARNETH_INTERNALS_CHECK_MOD", "RUSTC",
                                 "CARGO_MANIFEST_DIR"}) {
            root.env().unset(name);
        }
        rustc = tools.add_recorder("rustc").string();
    }

    // A program name goes in front, as in a real argument list. The vector of pointers borrows the
    // text of `args`, which is a parameter held by value and so lives until the call returns.
    std::optional<int> start(std::vector<std::string> args) {
        std::vector<char const*> argv{"varneth-launcher"};
        for (auto const& arg : args) argv.push_back(arg.c_str());
        return rustc_adapter_main(argv);
    }

    // `root` has to be declared before `tools`, because members are initialised in that order and
    // the tool folder's path is built from it.
    testing::TempRoot root;
    testing::StandInPath tools{root.path() / "bin"};
    std::string rustc;
};

// A row with no status expects start-up to go on and no compiler call. A row with a status expects
// exactly one call, and an empty argument must reach the compiler as it was given.
TEST_F(RustcWrapper, OnlyTheExactCompilerUnderTheCheckIsWrapped) {
    // The folder is compared as text here: the row whose manifest folder is this path with a "/"
    // added counts as a dependency and gets no `--force-warn=deprecated`.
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
        // The environment is shared by all rows, so each variable is either set or unset every
        // time; a value left by the row before would decide the next one.
        each.check ? root.env().set("VARNETH_INTERNALS_CHECK_MOD", mod) : root.env().unset("VARNETH_INTERNALS_CHECK_MOD");
        each.compiler ? root.env().set("RUSTC", rustc) : root.env().unset("RUSTC");
        each.manifest ? root.env().set("CARGO_MANIFEST_DIR", *each.manifest) : root.env().unset("CARGO_MANIFEST_DIR");
        // Recorded calls pile up over the rows, so each one is measured against the count before
        // it.
        auto calls_before = tools.calls("rustc").size();
        EXPECT_EQ(start(each.args), each.status);
        auto calls = tools.calls("rustc");
        if (each.status) {
            // This one has to stop the test, since `back()` on an empty list would be undefined.
            ASSERT_EQ(calls.size(), calls_before + 1);
            EXPECT_EQ(calls.back(), each.received);
        } else {
            EXPECT_EQ(calls.size(), calls_before);
        }
    }
}

// The compiler's own exit status is passed on, such as 101. A compiler killed by a signal or one
// that can't be started has no status to pass on, and gives 1.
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
        // RUSTC must name the same path as the first argument, or the wrapper would not take the
        // role and would return no status.
        root.env().set("RUSTC", each.compiler);
        EXPECT_EQ(start({each.compiler, "x.rs"}), each.status);
    }

    // The plan road comes first; it doesn't start the check's compiler.
    root.env().set("RUSTC", rustc);
    // The check's variables are still set, so without the plan variable this call would run the
    // recorder and return 0. Status 1 with no recorded call shows that the plan decides first.
    root.env().set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", "/plan.json");
    EXPECT_EQ(start({rustc, "x.rs"}), 1);
    EXPECT_TRUE(tools.calls("rustc").empty());
}

// What the process writes to its standard error while `run` runs.
template <typename Run>
std::string stderr_of(testing::TempRoot& root, Run run) {
    auto file = root.path() / "stderr.txt";
    // Text buffered earlier is written out now, or it would land in the file with the captured
    // output.
    std::fflush(stderr);
    // The switch is made on descriptor 2 itself, so it catches stdio output and direct writes
    // alike. The duplicate keeps the real standard error to put back afterwards.
    int saved = ::dup(2);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    run();
    // This flush must come before descriptor 2 is put back, or buffered text would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return base::read_whole_file(file).value();
}

TEST(SdkArgsHash, IsTheBuildToolsStringHash) {
    // Values of the build tool's own hasher (SipHash-1-3, zero key) over the same strings.
    EXPECT_EQ(sdk_args_hash(""), "30406ea523c53def");
    EXPECT_EQ(sdk_args_hash("-L\ndependency=/game/deps"), "c9532be4e5c80996");
    EXPECT_EQ(sdk_args_hash("abc"), "ef09e0f4895a251d");
}

TEST_F(RustcWrapper, ThePlanAddsTheGameToItsPackagesOnly) {
    std::string mod = (root.path() / "pkg").string();
    // By position: compiler, target, no cache wrapper, no workspace wrapper, search folders,
    // native folder, and the one listed package with its extern crate and linker argument.
    Plan plan{rustc, "x86_64-unknown-linux-gnu", std::nullopt, std::nullopt,
                   {"/game/deps", "/game/host"}, "/game/native",
                   {{fs::path(mod), {{{"mod_api", "/game/deps/libmod_api.so"}}, {"-lasound"}}}}};
    auto plan_file = root.write("rustc-plan.json", write_rustc_plan(plan).value());
    root.env().set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", plan_file.string());
    // The text is spelled out in full because the file's name is the hash of exactly these bytes:
    // one argument a line, no newline after the last, and the plan's linker argument put behind
    // `link-arg=`.
    std::string content =
        "-L\ndependency=/game/deps\n-L\ndependency=/game/host\n-L\nnative=/game/native\n-C\nprefer-dynamic\n"
        "--extern\nmod_api=/game/deps/libmod_api.so\n-C\nlink-arg=-lasound";
    auto args_file = plan_file.parent_path() / ("sdk-args-" + sdk_args_hash(content) + ".txt");
    std::vector<std::string> added{"@" + args_file.string()};
    struct Case {
        char const* what;
        std::string manifest;
        std::vector<std::string> args;
        std::vector<std::string> extra;
    };
    std::vector<std::string> lib{"--crate-type", "lib", "--target", "x86_64-unknown-linux-gnu"};
    // The first two rows name the package with and without a trailing "/", and both must match the
    // plan's folder. The second also finds the argument file already there.
    std::vector<Case> const cases{
        {"a listed package", mod + "/", lib, added},
        {"the same additions again", mod, lib, added},
        {"another package", (root.path() / "dep").string(), lib, {}},
        {"a target joined to its flag", mod, {"--crate-type", "lib", "--target=x86_64-unknown-linux-gnu"}, {}},
        {"another target", mod, {"--crate-type", "lib", "--target", "aarch64-unknown-linux-gnu"}, {}},
        {"a proc-macro", mod, {"--crate-type", "proc-macro", "--target", "x86_64-unknown-linux-gnu"}, {}},
        {"the host's own build", mod, {"--crate-type", "lib"}, {}},
    };
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        root.env().set("CARGO_MANIFEST_DIR", each.manifest);
        std::vector<std::string> args{rustc};
        args.insert(args.end(), each.args.begin(), each.args.end());
        EXPECT_EQ(start(args), 0);
        // The recorder sees the arguments without the compiler's own path, and the additions stand
        // after them.
        auto expected = each.args;
        expected.insert(expected.end(), each.extra.begin(), each.extra.end());
        EXPECT_EQ(tools.calls("rustc").back(), expected);
    }
    // Two builds have used the file by now, and it still holds the content once.
    EXPECT_EQ(base::read_whole_file(args_file).value(), content);

    // Another compiler never runs; a cache wrapper gets the whole command.
    auto calls = tools.calls("rustc").size();
    std::optional<int> status;
    auto said = stderr_of(root, [&] { status = start({(root.path() / "other-rustc").string(), "x.rs"}); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "rustc adapter: compiler is not the pinned toolchain\n");
    // A refused compiler is not replaced by the pinned one: nothing is started.
    EXPECT_EQ(tools.calls("rustc").size(), calls);
    said = stderr_of(root, [&] { status = start({}); });
    EXPECT_EQ(said, "rustc adapter: missing compiler\n");
    // The plan is read again by each call, so rewriting the file is enough. The cache wrapper
    // starts the compiler itself and so gets its path as the first argument.
    plan.cache_wrapper = tools.add_recorder("sccache");
    root.write("rustc-plan.json", write_rustc_plan(plan).value());
    root.env().set("CARGO_MANIFEST_DIR", mod);
    EXPECT_EQ(start({rustc, "--crate-type", "lib", "--target", "x86_64-unknown-linux-gnu"}), 0);
    EXPECT_EQ(tools.calls("sccache").back(), (std::vector<std::string>{rustc, "--crate-type", "lib", "--target",
                                                                       "x86_64-unknown-linux-gnu", added[0]}));
}

TEST_F(RustcWrapper, AWorkspaceWrapperStaysInFrontOfThePinnedCompiler) {
    auto workspace = tools.add_recorder("clippy-driver").string();
    Plan plan{rustc, "x86_64-unknown-linux-gnu", std::nullopt, workspace, {"/game/deps"}, "/game/native", {}};
    auto plan_file = root.write("rustc-plan.json", write_rustc_plan(plan).value());
    root.env().set("VARNETH_NATIVE_REGISTRY_RUSTC_PLAN", plan_file.string());
    // The compiler's path stays in the arguments when the workspace wrapper is in front, and is
    // dropped when the compiler is started directly.
    EXPECT_EQ(start({workspace, rustc, "x.rs"}), 0);
    EXPECT_EQ(tools.calls("clippy-driver").back(), (std::vector<std::string>{rustc, "x.rs"}));
    EXPECT_EQ(start({rustc, "y.rs"}), 0);
    EXPECT_EQ(tools.calls("rustc").back(), (std::vector<std::string>{"y.rs"}));
    auto calls = tools.calls("clippy-driver").size();
    std::optional<int> status;
    // With the workspace wrapper first, the argument after it is the one held against the pinned
    // compiler.
    auto said = stderr_of(root, [&] { status = start({workspace, (root.path() / "other").string(), "x.rs"}); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "rustc adapter: compiler is not the pinned toolchain\n");
    EXPECT_EQ(tools.calls("clippy-driver").size(), calls);
    // A plan with a key it doesn't know is refused by every call.
    root.write("rustc-plan.json", R"({"rustc":"r","target":"t","cache_wrapper":null,"workspace_wrapper":null,)"
                                  R"("search":[],"native":"n","crates":{},"extra":1})");
    EXPECT_EQ(start({rustc, "x.rs"}), 1);
}

}  // namespace
}  // namespace varneth::native_mods
