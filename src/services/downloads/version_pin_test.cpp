/*
 * Exercises the path check, the field reader and the version-file fetch without a network. The
 * fetch function is a lambda that returns fixed bytes or a failure and, where it matters, records
 * the URLs it was asked for; files go below a temporary root. The pinned digests are computed from
 * the bytes the good lambdas serve, so those downloads match by construction.
 */
#include "services/downloads/version_pin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "support/temp_root.hpp"

namespace varneth::downloads {
namespace {

TEST(SafeVersionPath, PlainRelativePathsOnly) {
    struct Case {
        char const* path;
        bool safe;
    };
    for (Case c : {Case{"", true}, Case{"a/b/c.jar", true}, Case{"a//b/./c", true}, Case{"/etc/passwd", false},
                   Case{"./a", false}, Case{"a/../b", false}, Case{"..", false}, Case{"a\\b", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(safe_version_path(c.path).has_value(), c.safe);
    }
    // The part ".." with its quotes is four characters long and passes; the bare .. after it is
    // what gets the path refused. The quotes in the path come out escaped in the message.
    EXPECT_EQ(safe_version_path("a/\"..\"/../x").error(), R"(Unsafe path "a/\"..\"/../x" in the version file)");
}

TEST(VersionStringField, NamesKeyAndObject) {
    auto object = nlohmann::ordered_json::parse(R"({"url":"u","size":3})");
    EXPECT_EQ(version_string_field(&object, "url").value(), "u");
    // The key is there but holds a number, which is reported just like a missing key.
    EXPECT_EQ(version_string_field(&object, "size").error(), R"(The version file has no size in {"url":"u","size":3})");
    EXPECT_EQ(version_string_field(nullptr, "url").error(), "The version file has no url in null");
}

TEST(EnsureVersionFile, FetchesOnlyWhenDigestIsNotAccepted) {
    testing::TempRoot root;
    std::string bytes = R"({"id":"1.21"})";
    std::string digest = base::digest_hex(base::DigestKind::Sha1, bytes);
    // Two digests are accepted and the real one comes first, as the first goes into the URL and is
    // compared with the download.
    MinecraftPin pin{"1.21", "", {digest, "0000000000000000000000000000000000000000"}};
    std::vector<std::string> asked;
    FetchFn fetch = [&](std::string const& url) -> Result<std::string> {
        asked.push_back(url);
        return bytes;
    };
    std::vector<std::string> lines;
    fs::path path = root.path() / "versions/1.21/1.21.json";
    ASSERT_TRUE(fetch_mojang_version_file("https://meta.test", pin, path, fetch, [&](auto const& l) { lines.push_back(l); }));
    EXPECT_EQ(asked, std::vector<std::string>{"https://meta.test/v1/packages/" + digest + "/1.21.json"});
    EXPECT_EQ(lines, std::vector<std::string>{"Downloading the 1.21 version file from Mojang"});
    // The file written by the first call now matches, so this one returns before it fetches and
    // `asked` stays at one URL.
    ASSERT_TRUE(fetch_mojang_version_file("https://meta.test", pin, path, fetch, {}));
    EXPECT_EQ(asked.size(), 1u);

    // Bytes with another digest never replace the file.
    fs::remove(path);
    // The good file had to be removed first: its digest would match and the wrong bytes would
    // never be asked for.
    FetchFn wrong = [](std::string const&) -> Result<std::string> { return std::string("tampered"); };
    EXPECT_EQ(fetch_mojang_version_file("https://meta.test", pin, path, wrong, {}).error(),
              "Mojang's 1.21 version file is not the one Varneth pins (sha1 " +
                  base::digest_hex(base::DigestKind::Sha1, "tampered") + ")");
    EXPECT_FALSE(fs::exists(path));

    // A fetch that fails says so after the file's name.
    FetchFn offline = [](std::string const&) -> Result<std::string> { return fail("Couldn't connect to server"); };
    EXPECT_EQ(fetch_mojang_version_file("https://meta.test", pin, path, offline, {}).error(),
              "Mojang's 1.21 version file: Couldn't connect to server");
}

// The request for a version of Mojang's list fetches its version file by the list's
// digest and leaves the client's digest to that file.
TEST(EnsureVersionFile, ARequestFromTheVersionListFetchesByItsDigest) {
    testing::TempRoot root;
    std::string bytes = R"({"id":"1.20.6"})";
    std::string digest = base::digest_hex(base::DigestKind::Sha1, bytes);
    auto request = minecraft_version_request("1.20.6", digest);
    EXPECT_EQ(request.client_sha1, "");
    std::vector<std::string> asked;
    FetchFn fetch = [&](std::string const& url) -> Result<std::string> {
        asked.push_back(url);
        return bytes;
    };
    // The digest passed in is the only accepted one, so it shows up in the URL and the served
    // bytes must hash to it.
    ASSERT_TRUE(fetch_mojang_version_file("https://meta.test", request, root.path() / "v.json", fetch, {}));
    EXPECT_EQ(asked, std::vector<std::string>{"https://meta.test/v1/packages/" + digest + "/1.20.6.json"});
}

}  // namespace
}  // namespace varneth::downloads
