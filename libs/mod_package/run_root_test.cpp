// The data folder handle and the no-follow look at one entry.
#include "mod_package/run_root.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::mod_package {
namespace {

namespace fs = std::filesystem;

// Covers a folder, a regular file and a link made in a temporary root.
TEST(RunRoot, EntryKinds) {
    testing::TempRoot temp;
    auto file = temp.write("file", "");
    fs::create_symlink(file, temp.path() / "link");
    EXPECT_EQ(entry_metadata_no_follow(temp.path()).value(), EntryKind::Folder);
    EXPECT_EQ(entry_metadata_no_follow(file).value(), EntryKind::File);
    // The link's target is a regular file, so a look that followed it would give `File` instead of
    // this error.
    EXPECT_EQ(entry_metadata_no_follow(temp.path() / "link").error(),
              (temp.path() / "link").string() + " is a link; Varneth doesn't follow links here.");
    EXPECT_FALSE(open_run_root(temp.path() / "link"));
}

}  // namespace
}  // namespace varneth::mod_package
