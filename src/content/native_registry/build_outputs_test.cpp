// Which shared libraries a registry build carries: only those of provider packages,
// only from inside the build's folders, and one per file name.
#include "content/native_registry/build_outputs.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::native_registry {
namespace {

namespace fs = std::filesystem;
using native_mods::BuildScriptExecuted;
using native_mods::BuildMessages;
using native_mods::CompilerArtifact;

TEST(NativeRuntimeOutputs, SharedLibraryNames) {
    for (auto name : {"libz.so", "z.dll", "libz.dylib", "libz.so.1"}) {
        EXPECT_TRUE(is_shared_library_name(name)) << name;
    }
    // The name "so" has no dot before it, and "libz.sox" contains ".so" but neither ends with it
    // nor goes on with a dot.
    for (auto name : {"libz.a", "so", "libz.sox"}) {
        EXPECT_FALSE(is_shared_library_name(name)) << name;
    }
}

TEST(NativeRuntimeOutputs, ProvidersInsideTheBuildOnce) {
    testing::TempRoot root;
    auto target = root.path() / "target";
    // The two libz.so files hold the same bytes, so they merge into one result under the path of
    // the folder listed first, out-a.
    auto one = root.write("target/out-a/libz.so", "zlib");
    root.write("target/out-a/libz.a", "static");
    root.write("target/out-b/libz.so", "zlib");
    root.write("target/out-b/libpng.so.16", "png");
    // This folder lies outside the target folder. It is listed by a provider's build script below
    // and must be passed over without an error.
    auto system = root.write("system/libsys.so", "system");
    auto artifact = root.write("target/release/libfoo.so", "foo");

    BuildMessages messages;
    // The rlib is never written to disk; its name rules it out before the file is touched.
    messages.artifacts.push_back(CompilerArtifact{"foo", {artifact, root.path() / "target/release/libfoo.rlib"}, {"lib"}});
    // The library exists inside the target folder, but "other" is not among the providers, so it
    // must not appear in the result.
    messages.artifacts.push_back(CompilerArtifact{"other", {root.write("target/release/libother.so", "x")}, {"lib"}});
    // One entry carries a kind and the others are bare folders, which covers both forms.
    messages.build_scripts.push_back(BuildScriptExecuted{
        "z", {"native=" + one.parent_path().string(), (target / "out-b").string(), system.parent_path().string()}});
    auto outputs = collect_native_runtime_outputs(messages, {"foo", "z"}, target);
    ASSERT_TRUE(outputs) << outputs.error();
    // The order is by file name, not by discovery. Files from script folders come back under the
    // canonical folder, so these comparisons need a temporary root whose path has no links in it.
    std::vector<std::pair<std::string, fs::path>> expected{
        {"libfoo.so", artifact}, {"libpng.so.16", target / "out-b/libpng.so.16"}, {"libz.so", one}};
    EXPECT_EQ(*outputs, expected);
}

TEST(NativeRuntimeOutputs, Refusals) {
    testing::TempRoot root;
    auto target = root.path() / "target";
    root.write("target/a/libz.so", "one");
    root.write("target/b/libz.so", "two");
    auto outside = root.write("elsewhere/libq.so", "q");
    // The framework folder has to exist, because a search folder is resolved before its kind is
    // looked at.
    fs::create_directories(target / "fw");
    struct Case {
        char const* what;
        BuildMessages messages;
        std::string error;
    };
    auto scripts = [](std::vector<std::string> paths) {
        BuildMessages messages;
        messages.build_scripts.push_back(BuildScriptExecuted{"z", std::move(paths)});
        return messages;
    };
    BuildMessages escaping;
    // An outside artifact is an error, unlike an outside search folder, which is skipped.
    escaping.artifacts.push_back(CompilerArtifact{"z", {outside}, {"lib"}});
    std::vector<Case> const cases{
        {"two libraries of one name", scripts({(target / "a").string(), (target / "b").string()}),
         "Conflicting native runtime outputs named libz.so"},
        {"a relative folder", scripts({"native=out"}), "Native dependency emitted relative library search path out"},
        {"a framework", scripts({"framework=" + (target / "fw").string()}),
         "Bundled framework output " + (target / "fw").string() + " is not supported by native mod packaging"},
        {"an artifact outside", escaping, "Native output " + outside.string() + " escapes the managed build"},
    };
    // Each case uses the same provider "z", so no refusal can be missed because its package was
    // filtered out.
    for (auto const& each : cases) {
        SCOPED_TRACE(each.what);
        auto outputs = collect_native_runtime_outputs(each.messages, {"z"}, target);
        ASSERT_FALSE(outputs);
        EXPECT_EQ(outputs.error(), each.error);
    }
}

}  // namespace
}  // namespace varneth::native_registry
