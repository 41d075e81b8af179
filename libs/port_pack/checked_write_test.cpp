// Files put in place only whole and checked: a wrong digest or a refused destination
// leaves no file behind, under either name.
#include "port_pack/checked_write.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

constexpr std::string_view k_abc_sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

std::vector<std::string> names_in(std::filesystem::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, and the comparisons need one.
    std::ranges::sort(names);
    return names;
}

// Bytes written through a CheckedFile in one piece, as the downloads and the archive
// readers write theirs piece by piece.
Result<void> write_checked(std::string_view bytes, std::optional<std::string_view> sha1,
                           std::filesystem::path const& destination, Placement placement) {
    // `file` is local, so after a failed append or finish its destructor has removed the temporary
    // before the caller lists the folder.
    auto file = TRY(CheckedFile::begin(destination, base::DigestKind::Sha1));
    TRY(file.append(bytes));
    return file.finish(sha1, placement);
}

TEST(CheckedWrite, PlacesOnlyCheckedFiles) {
    testing::TempRoot root;
    auto folder = root.path() / "jars";
    std::filesystem::create_directories(folder);
    auto destination = folder / "a.jar";

    // A SHA-1 in hexadecimal has 40 digits, so these 39 must fail on length as well as content.
    auto wrong = std::string(39, 'a');
    EXPECT_EQ(write_checked("abc", wrong, destination, Placement::Replace).error(),
              fmt::format("SHA-1 {}, the pack says {}", k_abc_sha1, wrong));
    EXPECT_TRUE(names_in(folder).empty());

    std::string upper(k_abc_sha1);
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_TRUE(write_checked("abc", upper, destination, Placement::Replace));
    // With no digest expected the bytes go in unchecked, and Replace puts them over the "abc"
    // file.
    ASSERT_TRUE(write_checked("new", std::nullopt, destination, Placement::Replace));
    EXPECT_EQ(base::read_whole_file(destination).value(), "new");

    // Keep meets the name already taken; the content read next shows that the old file was not
    // touched.
    EXPECT_EQ(write_checked("abc", std::nullopt, destination, Placement::Keep).error(), "File exists");
    EXPECT_EQ(base::read_whole_file(destination).value(), "new");
    ASSERT_TRUE(write_checked("abc", std::nullopt, folder / "b.jar", Placement::Keep));
    // The listing would also show a .part file, so it proves that placing by Keep removes the
    // temporary name.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.jar", "b.jar"}));

    // `begin` does not create the folder, so opening the temporary there already fails.
    EXPECT_EQ(write_checked("abc", std::nullopt, root.path() / "none" / "a.jar", Placement::Replace).error(),
              "No such file or directory");
}

TEST(CheckedWrite, NothingLeftPastTheCap) {
    testing::TempRoot root;
    auto folder = root.path() / "jars";
    std::filesystem::create_directories(folder);
    {
        auto file = CheckedFile::begin(folder / "a.jar", base::DigestKind::Sha1, 1u << 20).value();
        // Exactly the cap is allowed: 16 parts of 65,536 bytes make 1 MiB, after which "y" finds
        // no room.
        ASSERT_TRUE(file.append(std::string(1u << 20, 'x')));
        EXPECT_EQ(file.append("y").error(), "jar exceeds 1 MiB");
        // The one name is the temporary, which stays while the object lives; the end of the scope
        // removes it.
        EXPECT_EQ(names_in(folder).size(), 1U);
    }
    EXPECT_TRUE(names_in(folder).empty());
}

TEST(CheckedWrite, FileDigestsStopAtTheCap) {
    testing::TempRoot root;
    auto exact = root.write("exact.jar", "");
    auto over = root.write("over.jar", "");
    // truncate sets the size without writing the bytes, and the holes read as zeros. One file ends
    // exactly at the cap, the other a byte past it.
    ASSERT_EQ(::truncate(exact.c_str(), static_cast<off_t>(k_checked_file_cap)), 0);
    ASSERT_EQ(::truncate(over.c_str(), static_cast<off_t>(k_checked_file_cap + 1)), 0);
    EXPECT_EQ(digest_file_capped(base::DigestKind::Sha1, over).error(), "jar exceeds 512 MiB");
    EXPECT_EQ(digest_file_capped(base::DigestKind::Sha1, exact).value().size(), 40U);
    EXPECT_EQ(digest_file_capped(base::DigestKind::Sha1, root.write("abc.jar", "abc")).value(), k_abc_sha1);
}

}  // namespace
}  // namespace varneth::port_pack
