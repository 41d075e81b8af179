// The verified copy: what it carries over, what it leaves out and which links it takes.
#include "runs/relocation/verified_copy.hpp"

#include <sys/stat.h>

#include <fstream>

#include "support/move_fixture.hpp"

namespace varneth::relocation {
namespace {

TEST(VerifiedCopy, InternalLinksStayInsideTheRoot) {
    testing::TempRoot root;
    fs::path const source = root.path() / "src";
    fs::create_directories(source / "a/b");
    struct Case {
        fs::path link;
        std::string text;
        bool internal;
    } const cases[] = {
        {"a/b/up", "../x/y", true},
        {"a/b/two-up", "../../x", true},
        {"up-from-root", "../x/y", false},
        {"a/b/too-far", "../../../x", false},
        {"a/absolute", "/etc/passwd", false},
        {"a/dot", "./x", false},
        {"a/trailing", "x/", false},
        {"a/double", "x//y", false},
        {"a/late-climb", "x/../y", false},
        {"a/only-climb", "..", false},
        {"a/plain", "sibling", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.link.string());
        fs::create_symlink(c.text, source / c.link);
        auto answer = internal_link_target(source, source / c.link);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->has_value(), c.internal);
        if (c.internal) { EXPECT_EQ(**answer, c.text); }
    }
}

TEST(VerifiedCopy, CopiesContentsModesAndLinksAndLeavesOutSkipsAndBootstrap) {
    testing::TempRoot root;
    // The bootstrap files are matched in their resolved form.
    fs::path const source = fs::canonical(root.path()) / "src";
    root.write("src/keep/file.txt", "hello");
    root.write("src/skip-me/big.bin", "x");
    root.write("src/location.json", "{}");
    root.write("src/migration.lock", "");
    root.write("src/location.json.new", "");
    fs::permissions(source / "keep/file.txt", static_cast<fs::perms>(0640));
    fs::permissions(source / "keep", static_cast<fs::perms>(0750));
    fs::create_symlink("file.txt", source / "keep/alias");
    std::vector<fs::path> const skips{source / "skip-me"};
    int verified = 0;
    Reporter count = [&](std::string_view label) -> Result<void> {
        EXPECT_EQ(label, "Verified file");
        ++verified;
        return {};
    };
    fs::create_directories(root.path() / "dst");
    ASSERT_TRUE(copy_verified_tree(source, source, root.path() / "dst/copy", source / "location.json", skips, count));
    EXPECT_EQ(verified, 1);
    Manifest expected = manifest_of(source / "keep");
    EXPECT_EQ(manifest_of(root.path() / "dst/copy/keep"), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "dst/copy"), fs::directory_iterator()), 1);
    struct stat info {};
    ASSERT_EQ(::stat((root.path() / "dst/copy/keep").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    // A source that does not exist yet becomes an empty folder.
    ASSERT_TRUE(copy_verified_tree(root.path() / "none", root.path() / "none", root.path() / "dst/none",
                                   source / "location.json", {}, count));
    EXPECT_TRUE(fs::is_empty(root.path() / "dst/none"));

    // The reporter's failure stops the copy.
    Reporter refuse = [](std::string_view) -> Result<void> { return fail("stopped"); };
    EXPECT_EQ(copy_verified_tree(source, source, root.path() / "dst/stopped", source / "location.json", skips, refuse)
                  .error(),
              "stopped");
}

// The files are copied on several threads, yet they are reported in listing order and
// the failure that stops the copy is the first in that order, whichever thread met it.
TEST(VerifiedCopy, ReportsInListingOrderAndStopsAtTheFirstFailureInIt) {
    testing::TempRoot root;
    fs::path const source = fs::canonical(root.path()) / "src";
    for (int i = 0; i < 40; ++i) root.write(fmt::format("src/f{}.bin", i), std::string(1000 + i, 'x'));
    std::vector<fs::path> listed;
    for (auto const& entry : fs::directory_iterator(source)) listed.push_back(entry.path());
    // The reporter runs on the calling thread, so a plain count serves.
    std::size_t reported = 0;
    Reporter record = [&](std::string_view) -> Result<void> {
        ++reported;
        return {};
    };
    // Both grow after their copies: the later one must not be the failure told.
    CopyHook grow = [&](fs::path const& file) {
        if (file == listed[5] || file == listed[30]) {
            std::ofstream(file, std::ios::app) << "more";
        }
    };
    fs::create_directories(root.path() / "dst");
    auto copied = copy_verified_tree(source, source, root.path() / "dst/copy", source / "location.json", {},
                                     record, grow);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(),
              "Source changed during copying: " + listed[5].string() + "; stop all writers and retry");
    EXPECT_EQ(reported, 5u);

    // Untouched, every file is reported once and each copy matches its source.
    reported = 0;
    ASSERT_TRUE(copy_verified_tree(source, source, root.path() / "dst/again", source / "location.json", {}, record));
    EXPECT_EQ(reported, 40u);
    EXPECT_EQ(manifest_of(root.path() / "dst/again"), manifest_of(source));
}

}  // namespace
}  // namespace varneth::relocation
