/*
 * Runs read_declaration_folder on real files in temporary folders, first for the order of the
 * names and then for the failures and their messages.
 */
#include "mod_api_gen/declarations.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::mod_api_gen {
namespace {

// base comes first in spite of its 9. x has number 1, since the plus sign and the '\r' are dropped
// and its second order line is ignored. The line in w lacks the space after the slashes, so w
// counts as unnumbered like y, and those two go by name.
TEST(DeclarationFolders, CatalogueOrder) {
    testing::TempRoot root;
    root.write("a/base.rs", "// catalog-order: 9\n");
    root.write("a/x.rs", "//! X.\n// catalog-order: +1\r\n// catalog-order: 4\n");
    root.write("a/y.rs", "");
    root.write("a/w.rs", "//catalog-order: 0\n");
    root.write("a/mod.rs", "");
    root.write("a/notes.txt", "");
    EXPECT_EQ(read_declaration_folder(root.path() / "a").value(), (std::vector<std::string>{"base", "x", "w", "y"}));
    // A folder without `.rs` files gives an empty list, not an error.
    root.write("empty/readme.md", "");
    EXPECT_TRUE(read_declaration_folder(root.path() / "empty").value().empty());
}

TEST(DeclarationFolders, Failures) {
    struct Case {
        char const* line;
        char const* message;
    };
    Case const cases[] = {
        {"// catalog-order: -7\n", "invalid catalog-order: invalid digit found in string"},
        {"// catalog-order: \n", "invalid catalog-order: cannot parse integer from empty string"},
        {"// catalog-order: +\n", "invalid catalog-order: invalid digit found in string"},
        {"// catalog-order: ++7\n", "invalid catalog-order: invalid digit found in string"},
        {"// catalog-order: 99999999999999999999\n", "invalid catalog-order: number too large to fit in target type"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // A new root for each case keeps a.rs the only file in the folder, so the whole message
        // can be compared.
        testing::TempRoot root;
        auto file = root.write("f/a.rs", c.line);
        auto read = read_declaration_folder(root.path() / "f");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), file.string() + ": " + c.message);
    }
    testing::TempRoot root;
    root.write("d/mod.rs", "");
    root.write("d/base.rs", "");
    root.write("d/a.rs", "// catalog-order: 2\n");
    root.write("d/b.rs", "// catalog-order: 2\n");
    auto duplicate = read_declaration_folder(root.path() / "d");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().kind, VocabError::Kind::FileContent);
    // Only the end is compared, because either a.rs or b.rs may be listed second and so be the one
    // reported.
    EXPECT_TRUE(duplicate.error().message().ends_with(".rs: duplicate catalog-order: 2"));

    root.write("k/type.rs", "// catalog-order: 1\n");
    // `type` is a Rust keyword. Its number is valid, so the name gets through reading and sorting
    // and fails at the identifier check.
    EXPECT_EQ(read_declaration_folder(root.path() / "k").error().message(), "invalid hook declaration filename type");
    EXPECT_EQ(read_declaration_folder(root.path() / "none").error().kind, VocabError::Kind::Io);
    // A file name that is not UTF-8 names an area by its replacement characters, whose
    // file doesn't exist.
    root.write("u/ok.rs", "");
    root.write(std::string("u/bad\xff.rs"), "");
    auto lossy = read_declaration_folder(root.path() / "u");
    ASSERT_FALSE(lossy);
    EXPECT_EQ(lossy.error().kind, VocabError::Kind::Io);
    // The three bytes are U+FFFD in UTF-8. The kind is Io and not InvalidFileName because files
    // are read before names are checked.
    EXPECT_NE(lossy.error().message().find("bad\xef\xbf\xbd.rs: "), std::string::npos) << lossy.error().message();
}

}  // namespace
}  // namespace varneth::mod_api_gen
