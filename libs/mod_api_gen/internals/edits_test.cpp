/*
 * Checks the recorded edits by the text they render to. A small source held in memory is parsed
 * into a SourceFile, the visibility walk and, in the second test, a deprecation mark and a
 * repeated widening record edits on it, and the rendered text is compared with the expected one.
 * The labels are read from the record itself, since the rendered text doesn't show them.
 */
#include "mod_api_gen/internals/edits.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_api_gen {
namespace {

namespace rs = rust_syntax;

// The tree is parsed before the text is moved into the record, because a moved-from string no
// longer holds the source. Edits are byte offsets, so tree and text must come from the same
// string.
SourceFile opened(std::string text) {
    SourceFile file;
    file.path = "w.rs";
    file.parsed = rs::parse_file("w.rs", text).value();
    file.text = std::move(text);
    return file;
}

TEST(InternalsEdits, TheVisibilityWalkWidensTypeDefinitions) {
    struct Case {
        std::string text, rendered;
        std::vector<std::string> labels;
    };
    // A definition that is already `pub` gets no edit and so no label, as `pub enum E` shows. A
    // `#[cfg(test)]` module is left alone while the body of a `#[test]` function is walked, and a
    // transcriber's `struct $name` stays as it is.
    std::vector<Case> const cases{
        {"pub(crate) struct S;", "pub struct S;", {"struct"}},
        {"struct S;\npub enum E {}\nunsafe trait T {}\nunion U { a: u8 }",
         "pub struct S;\npub enum E {}\npub unsafe trait T {}\npub union U { a: u8 }",
         {"struct", "trait", "union"}},
        {"fn f() { struct Local; }", "fn f() { pub struct Local; }", {"struct"}},
        {"#[cfg(test)]\nmod tests { struct Hidden; }\n#[test] fn t() { struct Seen; }",
         "#[cfg(test)]\nmod tests { struct Hidden; }\n#[test] fn t() { pub struct Seen; }",
         {"struct"}},
        {"macro_rules! m { () => { struct Inner; #[derive(Debug)] enum E {} pub(super) trait T {} pub union U {} } }",
         "macro_rules! m { () => { pub struct Inner; #[derive(Debug)] pub enum E {} pub trait T {} pub union U {} } }",
         {"macro type", "macro type", "macro type"}},
        {"macro_rules! m { ($name:ident) => { struct $name; } }",
         "macro_rules! m { ($name:ident) => { struct $name; } }",
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto file = opened(c.text);
        ASSERT_TRUE(widen_type_definitions(file));
        EXPECT_EQ(render_file_edits(file), c.rendered);
        std::vector<std::string> labels;
        // The widenings are keyed by start offset, so the labels come out in source order,
        // whatever order the walk found them in.
        for (auto const& [start, edit] : file.widenings) {
            labels.push_back(edit.second);
        }
        EXPECT_EQ(labels, c.labels);
    }
    auto bad = opened("macro_rules! m { () => { pub(nowhere) struct S; } }");
    auto walked = widen_type_definitions(bad);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), "restricted macro visibility");
}

TEST(InternalsEdits, DeprecationMarksComeBeforeWidenings) {
    struct Case {
        std::string text, rendered;
    };
    // The mark brings its own newline. In the first case it takes the place of an existing
    // `#[deprecated]` whose newline stays behind, hence the empty line expected there.
    std::string const mark = "#[deprecated(note = \"varneth-internal:struct:varneth_client::w::S\")]\n";
    std::vector<Case> const cases{
        {"#[deprecated(since = \"1\")]\nstruct S;", mark + "\npub struct S;"},
        {"///  Chunk storage\nstruct S;", mark + "///  Chunk storage\npub struct S;"},
        {"struct S;", mark + "pub struct S;"},
        {"pub(crate) struct S;", mark + "pub struct S;"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto file = opened(c.text);
        auto item = rs::items_of(file.parsed->root()).front();
        add_deprecation_mark(file, item.attributes, item.first, "struct", "varneth_client::w::S");
        ASSERT_TRUE(widen_type_definitions(file));
        // Widened a second time by the collection: one edit, the later label.
        rs::Node visibility;
        // Stays null for the cases without a written visibility; the widening then goes in front
        // of the keyword instead.
        rs::Node keyword;
        for (rs::Node child : item.node.children()) {
            if (child.is("visibility_modifier")) {
                visibility = child;
            } else if (child.text() == "struct") {
                keyword = child;
            }
        }
        // The walk has already recorded a widening at this offset, so this one replaces it and
        // `pub ` is not rendered twice.
        widen_visibility(file, visibility, keyword, "later");
        EXPECT_EQ(render_file_edits(file), c.rendered);
        ASSERT_EQ(file.widenings.size(), 1u);
        EXPECT_EQ(file.widenings.begin()->second.second, "later");
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
