/*
 * Runs downloads against a canned server and unpacks fixture archives into temporary folders, then
 * checks both the returned text and what is left on disk. The download tests replace the server's
 * reply for one path between calls, so the order of calls within a test matters: a later failure
 * is judged against the file an earlier success left. The unpacking tests need no server; they
 * read the modes, links and folder listings that an unpacking leaves behind.
 */
#include "game/releases/release_archives.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/releases/code_host.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::releases {
namespace {

namespace fs = std::filesystem;

fs::path fixture_path(std::string const& name) {
    return testing::fixture_folder() / "releases" / name;
}

std::string fixture(std::string const& name) {
    return base::read_whole_file(fixture_path(name)).value();
}

// Sorted because directory_iterator gives no fixed order, and callers compare the result with an
// exact list. Only the folder's direct children are listed.
std::vector<fs::path> folder_entries(fs::path const& folder) {
    std::vector<fs::path> entries;
    for (auto const& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path().filename());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Matches the marker without a process id, so a leftover from any process counts. It doesn't look
// into subfolders.
bool has_part_file(fs::path const& folder) {
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".part-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The fixture archive at /archive.tar.gz on the web side, without a Content-Length.
struct ArchiveServer : testing::CannedServer {
    std::string body = fixture("varneth-linux-x86_64.tar.gz");

    // `body` is initialised before this constructor runs, so the fixture is already loaded when it
    // is served.
    ArchiveServer() { serve(body); }

    // A second call for the same path must replace the first reply; the tests rely on this to
    // change the archive under an unchanged URL.
    void serve(std::string const& archive) { reply("/archive.tar.gz", testing::Reply{archive, 200, {}, true}); }
    // Only the second address leads to the canned server, so a request sent to either of the
    // others would not get the archive.
    CodeHost host() const { return CodeHost{"http://127.0.0.1:9", base_url(), "http://127.0.0.1:9", {}}; }
    std::string url() const { return base_url() + "/archive.tar.gz"; }
};

TEST(ReleaseArchives, DownloadLandsOnlyWhenTheDigestMatches) {
    testing::TempRoot root;
    ArchiveServer server;
    std::string digest = base::digest_hex(base::DigestKind::Sha256, server.body);
    fs::path destination = root.path() / "download";

    std::vector<double> reports;
    auto record = [&](double fraction) { reports.push_back(fraction); };
    // The digest is passed in upper case to show that the comparison ignores the case of hex
    // digits.
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    auto good = download_release_asset(server.host(), server.url(), 0, upper, destination, record);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(base::read_whole_file(destination).value(), server.body);
    // Stops the test here when nothing was reported, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE(reports.empty());
    // With size 0 and no Content-Length the total counts as 1 byte, so the first block already
    // exceeds it; the fraction is held at 1.0 and reported as 1.0 × 0.9 = 0.9.
    EXPECT_DOUBLE_EQ(reports.front(), 0.9);
    EXPECT_FALSE(has_part_file(root.path()));

    // A mismatch leaves the earlier file as it was and no temporary file.
    server.serve(server.body + "tampered");
    // The size of 10 is far from the real one and still isn't what fails the download: the error
    // below is the digest's. The empty progress function must be accepted too.
    auto bad = download_release_asset(server.host(), server.url(), 10, digest, destination, {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "archive.tar.gz doesn't match its signed checksum (corrupted or tampered with), so it was not "
              "installed. Try again.");
    EXPECT_EQ(base::read_whole_file(destination).value(), fixture("varneth-linux-x86_64.tar.gz"));
    EXPECT_FALSE(fs::exists(destination.string() + ".part-" + std::to_string(::getpid())));

    // The other half of the guarantee: where no file existed before, a mismatch must not leave
    // one.
    fs::path fresh = root.path() / "fresh";
    ASSERT_FALSE(download_release_asset(server.host(), server.url(), 0, digest, fresh, {}));
    EXPECT_FALSE(fs::exists(fresh));

    auto missing = download_release_asset(server.host(), server.base_url() + "/nothing", 0, digest, fresh, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), server.base_url() + "/nothing answered 404");
}

TEST(ReleaseArchives, PinnedArchivesAreCappedAtTheirPin) {
    testing::TempRoot root;
    ArchiveServer server;
    // Larger than one 64 KiB buffer: 200,000 bytes are three full buffers (196,608) and 3,392
    // bytes more, so the size cap is tested across several blocks.
    std::string body(200'000, 'p');
    std::string digest = base::digest_hex(base::DigestKind::Sha256, body);
    fs::path destination = root.path() / "toolchain.tar.gz";
    // The pin stays at body.size() whatever is served, so each call varies only the served bytes,
    // the digest or the callbacks.
    auto pinned = [&](std::string const& served, std::string const& expected, fs::path const& to,
                      PinnedProgress const& progress = {}, std::function<Result<void>()> const& cancelled = {}) {
        server.serve(served);
        return download_pinned_archive(server.host(), server.url(), "rust-std.tar.gz", body.size(), expected, to, progress,
                                       cancelled);
    };

    ASSERT_TRUE(pinned(body, digest, destination));
    EXPECT_EQ(base::read_whole_file(destination).value(), body);

    // The digest is that of the first 200,000 bytes. An implementation that merely cut the body at
    // the pin would therefore succeed here; the 200,001st byte has to cause a failure.
    auto over = pinned(body + "x", digest, root.path() / "over");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Download interrupted: Rust toolchain archive exceeds its pinned size.");
    EXPECT_FALSE(fs::exists(root.path() / "over"));

    // The cap is an upper bound, not a length: a short body fails only by its digest,
    // which names the archive by the name its caller gave.
    auto short_body = pinned(body.substr(0, 4000), digest, root.path() / "short");
    ASSERT_FALSE(short_body);
    EXPECT_EQ(short_body.error(), "rust-std.tar.gz"
                                      " doesn't match its signed checksum (corrupted or tampered with), so it was "
                                      "not installed. Try again.");

    // Two archives on one bar: the first reaches 45 % at most.
    std::vector<double> reports;
    PinnedProgress share{0.0, 2.0, [&](double fraction) { reports.push_back(fraction); }};
    ASSERT_TRUE(pinned(body, digest, destination, share));
    // The last report has fraction 1.0: (1.0 × 0.9 + 0.0) ÷ 2.0 = 0.45.
    EXPECT_DOUBLE_EQ(reports.back(), 0.45);

    fs::path cancelled_path = root.path() / "cancelled";
    // The served archive and digest are both right, so only the callback can end this download.
    // Its text must come back bare, without the "Download interrupted: " that the size failure
    // carries.
    auto cancelled = pinned(body, digest, cancelled_path, {}, []() -> Result<void> { return fail("Cancelled."); });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Cancelled.");
    EXPECT_FALSE(fs::exists(cancelled_path));
    // Looks at the folder once for all the downloads above, failed and successful alike.
    EXPECT_FALSE(has_part_file(root.path()));
}

TEST(ReleaseArchives, GoodArchivesUnpackWithTheirLinksAndModes) {
    testing::TempRoot root;
    fs::path tar_folder = root.path() / "from-tar";
    auto unpacked = unpack_release_archive(fixture_path("varneth-linux-x86_64.tar.gz"), "varneth-linux-x86_64.tar.gz",
                                           tar_folder);
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(base::read_whole_file(tar_folder / "assets/readme.txt").value(), "Varneth test build\n");
    // read_symlink returns the stored text unresolved. From lib/ it leads up one level to
    // assets/readme.txt, which is still inside the folder, so a ".." in a link target is
    // acceptable where one in an entry name is not.
    EXPECT_EQ(fs::read_symlink(tar_folder / "lib/readme-link"), "../assets/readme.txt");
    struct stat info {};
    ASSERT_EQ(::stat((tar_folder / "varneth-client").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    fs::path zip_folder = root.path() / "from-zip";
    auto zip = unpack_release_archive(fixture_path("good.zip"), "varneth-windows-x64.zip", zip_folder);
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(base::read_whole_file(zip_folder / "assets/readme.txt").value(), "zip build\n");

    // The format follows the name exactly: upper-case .TAR.GZ is read as ZIP and fails.
    auto as_zip = unpack_release_archive(fixture_path("varneth-linux-x86_64.tar.gz"), "VARNETH.TAR.GZ",
                                         root.path() / "as-zip");
    EXPECT_FALSE(as_zip);

    auto missing = unpack_release_archive(root.path() / "nothing.tar.gz", "nothing.tar.gz", root.path() / "m");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(ReleaseArchives, WideModesAreNarrowedWhateverTheUmask) {
    testing::TempRoot root;
    fs::path folder = root.path() / "wide";
    // With a umask of 0 the system strips no permission bits, so the modes checked below are the
    // unpacker's own work. The umask belongs to the whole process and is put back before the first
    // assertion, because a failed ASSERT returns from the test at once.
    mode_t saved = ::umask(0);
    auto unpacked = unpack_release_archive(fixture_path("wide-modes.tar.gz"), "varneth-linux-x86_64.tar.gz", folder);
    ::umask(saved);
    ASSERT_TRUE(unpacked) << unpacked.error();
    struct Case {
        char const* name;
        mode_t mode;
    };
    // private.txt shows that modes are masked, not set: 0600 & 0644 stays 0600, so an archive's
    // narrower mode survives.
    for (auto const& c : {Case{"bin", 0755}, Case{"bin/varneth-server", 0755}, Case{"readme.txt", 0644},
                          Case{"private.txt", 0600}}) {
        SCOPED_TRACE(c.name);
        struct stat info {};
        ASSERT_EQ(::stat((folder / c.name).c_str(), &info), 0);
        // 07777 drops the file type but keeps the set-id and sticky bits, so one of those left on
        // a file would fail the comparison too.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

TEST(ReleaseArchives, HostileEntriesNeverReachOutsideTheFolder) {
    struct Case {
        std::string archive;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"evil-dotdot.tar.gz", "\"../escape.txt\" is not a plain path inside the archive"},
        {"evil-absolute.tar.gz", "\"/tmp/varneth-escape.txt\" is not a plain path inside the archive"},
        {"evil-symlink-up.tar.gz", "\"out\" links outside the archive's folder"},
        {"evil-symlink-absolute.tar.gz", "\"etc\" links outside the archive's folder"},
        {"evil-through-link.tar.gz", "\"up\" links outside the archive's folder"},
        {"evil-hardlink.tar.gz", "\"inside.txt\" links to a file outside the archive's folder"},
        {"evil-link-chain.tar.gz", "\"t\" links outside the archive's folder"},
        {"evil-device.tar.gz", "\"fifo\" is not a file, a folder or a link"},
        {"evil-dotdot.zip", "\"../escape.txt\" is not a plain path inside the archive"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.archive);
        testing::TempRoot root;
        fs::path outer = root.path() / "outer";
        // Two levels below `outer`, so that "../escape.txt" would land in `inner`, where the
        // listings below would show it.
        fs::path folder = outer / "inner" / "version";
        std::string name = c.archive.ends_with(".zip") ? "varneth-windows-x64.zip" : "varneth-linux-x86_64.tar.gz";
        auto unpacked = unpack_release_archive(fixture_path(c.archive), name, folder);
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error(), c.reason + ", so the archive was not unpacked.");
        EXPECT_EQ(folder_entries(outer), (std::vector<fs::path>{"inner"}));
        // Besides finding no stray file, this expects the destination folder itself to remain
        // after the refusal; removing it is the caller's task.
        EXPECT_EQ(folder_entries(outer / "inner"), (std::vector<fs::path>{"version"}));
        EXPECT_FALSE(fs::exists("/tmp/varneth-escape.txt"));
    }
}

}  // namespace
}  // namespace varneth::releases
