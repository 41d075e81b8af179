#include "prepare/libraries.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::prepare {
namespace {

TEST(LibraryPaths, RefuseWhatCouldLeaveTheFolder) {
    EXPECT_EQ(maven_path("net.example:lib:1.2"), "net/example/lib/1.2/lib-1.2.jar");
    EXPECT_EQ(maven_path("net.example:lib:1.2:natives-linux"), "net/example/lib/1.2/lib-1.2-natives-linux.jar");
    // In turn: too few parts, too many parts, a ".." inside the version, an empty classifier after
    // the last colon, and a slash inside the group.
    for (auto bad : {"g:a", "g:a:1:c:d", "g:a:1..2", "g:a:1.0:", "g/x:a:1"}) {
        EXPECT_EQ(maven_path(bad), std::nullopt) << bad;
    }

    EXPECT_TRUE(is_netty_native("io.netty:netty-transport-native-epoll:4.1.0:linux-x86_64"));
    // The same artifact without a classifier is not native, and below, a classifier alone does not
    // make the "classes" artifact native.
    EXPECT_FALSE(is_netty_native("io.netty:netty-transport-native-epoll:4.1.0"));
    EXPECT_FALSE(is_netty_native("io.netty:netty-transport-classes-epoll:4.1.0:x"));

    // A sha1 of the wrong JSON type gets the same refusal as an absent one.
    EXPECT_EQ(library_artifact(pyjson::parse(R"({"path":"p","sha1":3})").value()).error(),
              "A library in the version JSON has no path or sha1");
    EXPECT_EQ(library_artifact(pyjson::parse(R"({"path":"p","sha1":"s"})").value()).value(),
              (std::pair<std::string, std::string>{"p", "s"}));
}

TEST(LibraryPaths, LocateFindsTheFoldedLayout) {
    testing::TempRoot root;
    auto libraries = root.path() / "libraries";
    // The classifier joins both the folder and the file name: "lib" with "natives-linux" becomes
    // "lib-natives-linux", and the version follows it. The path passed in below does not exist, so
    // the lookup has to reach this layout.
    root.write("libraries/net/example/lib-natives-linux/1.2/lib-natives-linux-1.2.jar", "");
    EXPECT_EQ(locate_library(libraries, "net.example:lib:1.2:natives-linux", "net/example/lib/1.2/x.jar"),
              libraries / "net/example/lib-natives-linux/1.2/lib-natives-linux-1.2.jar");
    // Neither layout exists here, so the given path comes back for the caller to report as
    // missing.
    EXPECT_EQ(locate_library(libraries, "net.example:other:1.2", "net/example/other/1.2/other-1.2.jar"),
              libraries / "net/example/other/1.2/other-1.2.jar");
}

// Wraps the array as a version file and runs the selection on it. The selected names are views
// into `json`, so they are copied into strings before `json` goes out of scope.
std::vector<std::string> selected_names(std::string_view libraries_json) {
    auto json = pyjson::parse(fmt::format(R"({{"libraries": {}}})", libraries_json)).value();
    auto selected = platform_libraries(json);
    if (!selected) {
        return {"error: " + selected.error()};
    }
    std::vector<std::string> names;
    for (auto const& library : *selected) {
        names.emplace_back(library.name);
    }
    return names;
}

TEST(PlatformLibraries, SelectsWhatLinuxOnX8664Runs) {
    testing::TempRoot root;
    testing::StandInPath stand_ins(root.path() / "bin");
    // The spaces around the release show that the text is trimmed: the pattern "^6\.1\." could not
    // match at a leading space.
    stand_ins.add("uname", "echo ' 6.1.0-18-amd64 '");
    stand_ins.put_first_on_path(root.env());

    // `rest` goes inside the library object after "downloads", so it has to bring its own leading
    // comma.
    auto lib = [](std::string_view name, std::string_view rest = "") {
        return fmt::format(R"({{"name":"{}","downloads":{{"artifact":{{}}}}{}}})", name, rest);
    };
    struct Case {
        std::string libraries;
        // Expected names in file order; an empty list means that the rules or the missing artifact
        // excluded the library, not that the call failed.
        std::vector<std::string> names;
    } cases[] = {
        {R"([{"name":"natives-only","downloads":{"classifiers":{}}}])", {}},
        {"[" + lib("empty-rules", R"(,"rules":[])") + "]", {"empty-rules"}},
        {"[" + lib("allow-then-other", R"(,"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])") + "]",
         {"allow-then-other"}},
        {"[" + lib("osx-only", R"(,"rules":[{"action":"allow","os":{"name":"osx"}}])") + "]", {}},
        {"[" + lib("no-os-name", R"(,"rules":[{"action":"allow","os":{"arch":"x86_64"}}])") + "]", {"no-os-name"}},
        {"[" + lib("os-text", R"(,"rules":[{"action":"allow","os":"windows"}])") + "]", {"os-text"}},
        {"[" + lib("x86-alone", R"(,"rules":[{"action":"allow","os":{"arch":"x86"}}])") + "]", {}},
        {"[" + lib("x86-or-64", R"(,"rules":[{"action":"allow","os":{"arch":"x86|x86_64"}}])") + "]", {"x86-or-64"}},
        {"[" + lib("any-kernel", R"(,"rules":[{"action":"allow","os":{"version":""}}])") + "]", {"any-kernel"}},
        {"[" + lib("kernel-6", R"(,"rules":[{"action":"allow","os":{"version":"^6\\.1\\."}}])") + "]", {"kernel-6"}},
        {"[" + lib("kernel-5", R"(,"rules":[{"action":"allow","os":{"version":"^5\\."}}])") + "]", {}},
        {"[" + lib("features-off", R"(,"rules":[{"action":"allow","features":{}},{"action":"allow","features":false}])") + "]",
         {"features-off"}},
        {"[" + lib("features-on", R"(,"rules":[{"action":"allow","features":{"x":true}}])") + "]", {}},
        {"[" + lib("features-zero", R"(,"rules":[{"action":"allow","features":0}])") + "]", {}},
        {"[" + lib("capital", R"(,"rules":[{"action":"Allow"}])") + "]", {}},
        {"[" + lib("not-object-rule", R"(,"rules":[{"action":"allow"},"x"])") + "]", {}},
        {"[" + lib("g:lwjgl:3:natives-linux") + "," + lib("g:lwjgl:3:natives-linux-arm64") + "," +
             lib("g:lwjgl:3:natives-linux-aarch_64") + "," + lib("g:lwjgl-natives-linux-arm64:3") + "," +
             lib("g:plain:3") + "," + lib("g:plain:3") + "]",
         {"g:lwjgl:3:natives-linux", "g:plain:3", "g:plain:3"}},
        {R"([{"downloads":{"artifact":null}}])", {""}},
        {"[" + lib("ok") + "," + lib("bad", R"(,"rules":[{"action":"allow","os":{"arch":"(x86"}}])") + "]",
         {"error: missing ): ^(?:(x86)$"}},
    };
    // An "arch" pattern must match the whole processor name: "x86" becomes "^(?:x86)$" and misses
    // x86_64, while "x86|x86_64" matches. Repeated entries stay repeated, a library without a name
    // is kept under an empty one, and a refused pattern discards even the good library before it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.libraries);
        EXPECT_EQ(selected_names(c.libraries), c.names);
    }
    EXPECT_EQ(platform_libraries(pyjson::parse("[]").value()).error(), "The version JSON has no libraries");
}

}  // namespace
}  // namespace varneth::prepare
