/*
 * Checks which names, addresses and records the downloads code accepts, then runs whole transfers
 * against a local canned server and files under a temporary root. `file_at` gives a record that
 * fits `k_body`, and the cases spoil one part of it or of the bytes served. After a transfer the
 * tests read the folder as well as the result: what stands under the final name, and whether a
 * ".part" file is left.
 */
#include "content/mod_browser/downloads/downloads.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_browser::downloads {
namespace {

namespace fs = std::filesystem;
using testing::CannedServer;
using testing::TempRoot;

std::string const k_body = "a resource pack's bytes";

// Digest and size both come from `body`, so the record passes as it is; a test that wants a
// refusal changes one field afterwards. The file is named pack.zip whatever the address ends in.
SourceFile file_at(std::string url, std::string body = k_body) {
    SourceFile file;
    file.url = std::move(url);
    file.filename = "pack.zip";
    file.sha512 = base::digest_hex(base::DigestKind::Sha512, body);
    file.size = body.size();
    return file;
}

// `plain` is the name after replacement, or nothing when it is refused: "mod:beta?.jar" becomes
// "mod-beta-.jar", while "x/y.jar" is refused because "/" is not among the replaced characters.
// The pairs around a limit matter most: 200 bytes pass and 201 don't, "Lpt1" is a device name and
// "COM10" is not.
TEST(BrowserDownloads, NamesThatMayTakeTheDisk) {
    struct Case {
        std::string name;
        std::optional<std::string> plain;
    } cases[] = {
        {"con.txt", std::nullopt},        {"Lpt1", std::nullopt},          {"a.", std::nullopt},
        {".hidden", std::nullopt},        {"x/y.jar", std::nullopt},       {std::string(201, 'a'), std::nullopt},
        {"COM10.jar", "COM10.jar"},       {"mod:beta?.jar", "mod-beta-.jar"}, {"lpt\u00B9.zip", std::nullopt},
        {"a\u200Eb.jar", std::nullopt},   {"tab\t.jar", std::nullopt},     {std::string(200, 'a'), std::string(200, 'a')},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain_file_name(c.name), c.plain);
    }
}

TEST(BrowserDownloads, AllowedSources) {
    TempRoot root;
    // The override takes the place of Modrinth's own server, so the first row passes over plain
    // HTTP and the second, the usual address, is refused.
    root.env().set("VARNETH_ENDPOINT_MODRINTH_CDN", "http://127.0.0.1:9");
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:9/data/x/pack.zip", true},
        {"https://cdn.modrinth.com/data/x/pack.zip", false},
        {"https://edge.forgecdn.net/files/1/pack.zip", true},
        {"https://github.com/varneth-labs/varneth-mods/releases/download/v1/pack.zip?x=1", true},
        {"https://github.com/o/r/releases/download/v1.0/pack.zip", true},
        {"https://github.com/o/r/releases/download/v1.0/pack.zip?x=1", false},
        {"https://github.com/o/r/releases/download/v~1/pack.zip", false},
        {"https://github.com/o/r/releases/download/../pack.zip", false},
        {"https://github.com/o//releases/download/v1/pack.zip", false},
        {"https://example.org/pack.zip", false},
    };
    // The two rows ending in "?x=1" differ only by repository: the query passes under Varneth's
    // own mod releases, but not under the general release rule, which wants plain segments and so
    // also refuses "v~1", ".." and an empty repository.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto checked = check_fetch_source(file_at(c.url));
        EXPECT_EQ(checked.has_value(), c.allowed) << (checked ? "" : checked.error());
    }
}

TEST(BrowserDownloads, RecordRules) {
    // The address "x" is on no allowed server; `check_fetch_file` looks at the record alone and
    // still accepts it at exactly 1,073,741,824 bytes. One byte more is refused.
    auto big = file_at("x");
    big.size = k_largest_file;
    EXPECT_TRUE(check_fetch_file(big));
    big.size += 1;
    EXPECT_EQ(check_fetch_file(big).error(), "It is larger than any pack should be.");
    auto both = file_at("x");
    both.sha1 = "00";
    EXPECT_EQ(strongest_digest(both)->label, "SHA-512");
    auto only_sha1 = file_at("x");
    only_sha1.sha512.reset();
    only_sha1.sha1 = "ab";
    EXPECT_EQ(checksum_text(only_sha1), "SHA-1:ab");
}

TEST(BrowserDownloads, DownloadsLandOnlyWhenTheyMatch) {
    TempRoot root;
    CannedServer server;
    root.env().set("VARNETH_ENDPOINT_MODRINTH_CDN", server.base_url());
    auto folder = root.path() / "game" / "resourcepacks";
    fs::create_directories(folder);
    ASSERT_TRUE(base::write_file_atomic(folder / "pack.zip", "the old pack"));

    auto url = server.base_url() + "/data/p/pack.zip";
    auto upper = file_at(url);
    for (auto& c : *upper.sha512) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto no_size = file_at(url);
    no_size.size = 0;
    auto no_digest = file_at(url);
    no_digest.sha512.reset();
    auto bad_digest = file_at(url);
    bad_digest.sha1 = base::digest_hex(base::DigestKind::Sha1, k_body);
    bad_digest.sha512 = std::string(128, '0');
    // `asked` says whether a request may reach the server: a record without a digest has to fail
    // before one is sent. `k_body` is 23 bytes long, so the short case expects "Got 22 bytes of
    // 23."
    struct Case {
        char const* what;
        SourceFile file;
        std::string served;
        std::optional<std::string> error;
        bool asked;
    } cases[] = {
        {"no digest", no_digest, k_body, "Its source gives no checksum, so it can't be checked.", false},
        {"one byte long", file_at(url), k_body + "!", "The download is larger than its source says.", true},
        {"one byte short", file_at(url), k_body.substr(1),
         fmt::format("Got {} bytes of {}.", k_body.size() - 1, k_body.size()), true},
        {"bad SHA-512 beside a good SHA-1", bad_digest, k_body,
         "The SHA-512 checksum doesn't match: the file isn't the one its source lists. Nothing was installed.", true},
        {"upper-case digest", upper, k_body, std::nullopt, true},
        {"no listed size", no_size, k_body, std::nullopt, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because a case that succeeds replaces it and the next
        // failing one must find the old pack still there.
        ASSERT_TRUE(base::write_file_atomic(folder / "pack.zip", "the old pack"));
        server.reply("/data/p/pack.zip", c.served);
        // Clears the requests of earlier cases, so `was_asked` below speaks of this one only.
        server.forget_seen();
        float last = 0;
        auto landed = download_verified(c.file, folder, [&](float fraction) { last = fraction; });
        EXPECT_EQ(server.was_asked("/data/p/pack.zip"), c.asked);
        EXPECT_FALSE(fs::exists(folder / ".pack.zip.part"));
        if (c.error) {
            ASSERT_FALSE(landed);
            EXPECT_EQ(landed.error(), *c.error);
            EXPECT_EQ(base::read_whole_file(folder / "pack.zip").value(), "the old pack");
        } else {
            ASSERT_TRUE(landed) << landed.error();
            EXPECT_EQ(*landed, folder / "pack.zip");
            EXPECT_EQ(base::read_whole_file(*landed).value(), k_body);
            // Only a value above zero is asked for: with no listed size the bytes are divided by
            // 1, so the fraction may go far past 1.
            EXPECT_GT(last, 0.0f);
        }
    }
    server.reply("/data/p/gone.zip", testing::Reply{.body = "", .status = 404});
    auto gone = file_at(server.base_url() + "/data/p/gone.zip");
    // Cuts the 8 characters of "pack.zip" off the address and puts "gone.zip" in their place.
    EXPECT_EQ(download_verified(gone, folder, {}).error(), url.substr(0, url.size() - 8) + "gone.zip answered 404.");
}

TEST(BrowserDownloads, LocalCopiesAreCheckedAlike) {
    TempRoot root;
    auto source = root.write("source.zip", k_body);
    // Not created here, so the first copy has to make the folder itself.
    auto folder = root.path() / "out";
    auto good = file_at("file://" + source.string());
    // `{}` is an empty std::function, which throws when called, so the copy must manage without a
    // progress receiver.
    EXPECT_EQ(fetch_to_folder(good, folder, LocalFiles::Allowed, {}).value(), folder / "pack.zip");
    auto bad = good;
    bad.sha512 = std::string(128, 'f');
    // Cleared so that the checks below can only see what the bad copy leaves.
    fs::remove(folder / "pack.zip");
    EXPECT_FALSE(fetch_to_folder(bad, folder, LocalFiles::Allowed, {}));
    EXPECT_FALSE(fs::exists(folder / "pack.zip"));
    EXPECT_FALSE(fs::exists(folder / ".pack.zip.part"));
    // Without local files allowed, a file:// address is no file server.
    EXPECT_FALSE(fetch_to_folder(good, folder, LocalFiles::Refused, {}));
}

// A partial file no download holds was left by a process ended mid-write: the next
// download into the folder sweeps it. One a live download holds, and files of other
// names, stay.
TEST(BrowserDownloads, StalePartialFilesAreSweptAndHeldOnesKept) {
    TempRoot root;
    auto source = root.write("source.zip", k_body);
    auto folder = root.path() / "out";
    auto stale = root.write("out/.old.jar.part", "half");
    auto held = root.write("out/.held.jar.part", "being written");
    // Each misses the pattern in one way: no leading dot, a name `safe_file_name` refuses, another
    // ending.
    auto kept = {root.write("out/notes.part", "mine"), root.write("out/.a:b.part", "not a name it writes"),
                 root.write("out/.old.jar.partial", "another tool's")};
    // flock locks belong to the open file description, so this separate open counts as another
    // holder even within one process. The lock lasts until `holder` closes at the end of the test.
    base::UniqueFd holder(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(fetch_to_folder(file_at("file://" + source.string()), folder, LocalFiles::Allowed, {}).value(),
              folder / "pack.zip");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(base::read_whole_file(held).value(), "being written");
    for (auto const& path : kept) EXPECT_TRUE(fs::exists(path)) << path;

    // A download of a file whose partial file another holds doesn't cut into it.
    auto same = file_at("file://" + source.string());
    // Makes the partial file ".held.jar.part", the one `holder` has locked.
    same.filename = "held.jar";
    EXPECT_EQ(fetch_to_folder(same, folder, LocalFiles::Allowed, {}).error(),
              held.string() + ": another download of it is under way.");
    EXPECT_EQ(base::read_whole_file(held).value(), "being written");
}

}  // namespace
}  // namespace varneth::mod_browser::downloads
