/*
 * Runs tables of texts through the path parser and the folder-name check, covering refusals,
 * normalised results and joining under a root. Each case is traced by its text, so a failure
 * inside a loop tells which entry caused it.
 */
#include "base/relative_path.hpp"

#include <gtest/gtest.h>

namespace varneth::base {
namespace {

TEST(RelativePath, RefusesWhatCouldLeaveTheFolder) {
    // The length 3 is given because a view made from the bare literal would stop at the NUL and
    // test only "a".
    std::string_view refused[] = {"", "/etc/passwd", "..", "a/../../b", "a/..", "a\\b",
                                  "..\\x", std::string_view("a\0b", 3), ".", "./", "//"};
    for (auto text : refused) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(RelativePath::parse(text));
    }
}

TEST(RelativePath, DropsEmptyAndDotPartsAndStaysUnderRoot) {
    // "..a/b.." must pass unchanged: only a component that is exactly ".." climbs.
    struct Case {
        std::string_view text;
        std::string normal;
    } cases[] = {{"mods/a.jar", "mods/a.jar"}, {"./a//b/./c", "a/b/c"}, {"a/", "a"}, {"..a/b..", "..a/b.."}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto path = RelativePath::parse(c.text).value();
        EXPECT_EQ(path.text(), c.normal);
        EXPECT_EQ(path.under("/root/x"), std::filesystem::path("/root/x") / c.normal);
    }
}

TEST(SingleFolderName, OneEntryAndNothingElse) {
    struct Case {
        std::string_view name;
        bool single;
    } cases[] = {{"v0.2.108", true}, {"..a", true}, {"nightly-2026-10-12", true}, {"", false}, {".", false},
                 {"..", false}, {"a/b", false}, {"/", false}, {"a\\b", false}, {std::string_view("a\0b", 3), false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(is_single_folder_name(c.name), c.single);
    }
}

}  // namespace
}  // namespace varneth::base
