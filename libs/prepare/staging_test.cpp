/*
 * Checks staging through what is left on disk: the destination's content and the names beside it.
 * The first test runs a table through stage_file and, on success, commit, then lists the folder to
 * prove that no temporary file remains in either outcome. The second holds two staged copies of
 * one destination at once, drops them uncommitted, and then tries the path that skips the check
 * and the hashing copy directly.
 */
#include "prepare/staging.hpp"

#include <gtest/gtest.h>

#include "prepare/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::prepare {
namespace {

// Temporary files begin with a dot and are listed too, which is what lets the tests notice
// leftovers. Directory order is unspecified, hence the sort. The folder must exist, or the
// iterator throws.
std::vector<std::string> folder_names(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StagingPinnedFiles, OnlyThePinnedFileReachesTheDestination) {
    std::string const pinned = sha256_hex("pinned");
    struct Case {
        char const* what;
        std::string source;
        std::optional<std::string> destination_before;
        std::string expected;
        // Read only for rows without an error. The wrong source row says false although a copy is
        // made for a moment and then removed.
        bool stages;                    // a temporary copy is made
        std::optional<std::string> error;
        std::string destination_after;  // "" when absent
    };
    // In the second row the source holds "other" and the call still succeeds, since a destination
    // that matches the pin means the source is not read. In the fourth the source is refused and
    // the stale destination must survive unchanged.
    std::vector<Case> cases = {
        {"fresh copy", "pinned", std::nullopt, pinned, true, std::nullopt, "pinned"},
        {"already in place", "other", "pinned", pinned, false, std::nullopt, "pinned"},
        {"stale destination replaced", "pinned", "stale", pinned, true, std::nullopt, "pinned"},
        {"wrong source", "wrong", "stale", pinned, false, "is not the pinned file: expected sha256 " + pinned +
                                                              ", got " + sha256_hex("wrong"), "stale"},
        {"upper-case pin never matches", "pinned", std::nullopt, "ABC", false, "is not the pinned file", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot temp;
        auto source = temp.write("source.jar", c.source);
        auto destination = temp.path() / "out/jars/client.jar";
        if (c.destination_before) {
            temp.write("out/jars/client.jar", *c.destination_before);
        }
        auto staged = stage_file(source, destination, c.expected, "sha256");
        if (c.error) {
            ASSERT_FALSE(staged.has_value());
            EXPECT_TRUE(staged.error().starts_with(source.string() + " ")) << staged.error();
            EXPECT_NE(staged.error().find(*c.error), std::string::npos) << staged.error();
        } else {
            ASSERT_TRUE(staged.has_value()) << staged.error();
            EXPECT_EQ(staged->temporary().has_value(), c.stages);
            // commit can be called only on an rvalue, so the move marks the record as used up. It
            // returns the destination even when nothing was staged.
            EXPECT_EQ(std::move(*staged).commit().value(), destination);
        }
        // The folder exists even in the failing row that starts without a destination, because
        // stage_file creates it before it copies.
        auto names = folder_names(temp.path() / "out/jars");
        if (c.destination_after.empty()) {
            EXPECT_TRUE(names.empty());
        } else {
            // Exactly one name means that the temporary copy was renamed or deleted, never left
            // beside the destination.
            EXPECT_EQ(names, std::vector<std::string>{"client.jar"});
            EXPECT_EQ(base::read_whole_file(destination).value(), c.destination_after);
        }
    }
}

// Uses SHA-1 for staging where the table uses SHA-256, so both digest kinds are exercised.
TEST(StagingPinnedFiles, UncommittedCopiesVanishAndNamesNeverRepeat) {
    testing::TempRoot temp;
    auto source = temp.write("source.jar", "pinned");
    auto destination = temp.path() / "out/client.jar";
    std::string const pin = hash_file(source, "sha1").value();
    {
        // Taking the value out moves the record. The copy must survive the destruction of the
        // moved-from one, or the folder count below would fall short.
        auto first = stage_file(source, destination, pin, "sha1").value();
        auto second = stage_file(source, destination, pin, "sha1").value();
        ASSERT_TRUE(first.temporary() && second.temporary());
        EXPECT_NE(*first.temporary(), *second.temporary());
        EXPECT_TRUE(first.temporary()->filename().string().starts_with(".client.jar.partial-"));
        // Two temporary copies and no client.jar: staging alone never creates the destination.
        EXPECT_EQ(folder_names(temp.path() / "out").size(), 2u);
    }
    // Leaving the block ran both destructors, and neither record had been committed.
    EXPECT_TRUE(folder_names(temp.path() / "out").empty());

    // The caller's word that the destination is right is taken without reading it.
    auto trusted = stage_file(temp.path() / "missing", destination, pin, "sha1", AlreadyRight::Yes).value();
    EXPECT_FALSE(trusted.temporary().has_value());

    // The copy that hashes on the way gives the same digest as reading the file.
    EXPECT_EQ(copy_hashing(source, temp.path() / "copy", "sha1").value(), pin);
    // Writes over the copy made just before; the target is truncated on opening, so reusing the
    // name is fine.
    EXPECT_EQ(copy_hashing(source, temp.path() / "copy", "sha256").value(), sha256_hex("pinned"));
    // The source is opened first, so a missing one fails before the existing copy is truncated.
    // Error codes are equal only within the same category, here the generic one.
    EXPECT_EQ(copy_hashing(temp.path() / "missing", temp.path() / "copy", "sha1").error(),
              std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace
}  // namespace varneth::prepare
