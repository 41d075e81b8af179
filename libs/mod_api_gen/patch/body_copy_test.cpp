/*
 * Feeds small function bodies to `body_copy_refusal` and compares the whole reason, or its
 * absence. The rows cover each kind of refusal, nested constructs and which of two offences is
 * reported.
 */
#include "mod_api_gen/patch/body_copy.hpp"

#include <gtest/gtest.h>

namespace varneth::mod_api_gen {
namespace {

TEST(BodyCopy, FirstOffenceInSourceOrder) {
    std::set<std::string> const restricted{"game_log"};
    struct Case {
        std::string body;
        std::optional<std::string> why;
    };
    std::string const twice = "its body implements a trait or type: a copy would implement it twice";
    std::string const a_static = "its body declares a `static`: a copy would have a second one";
    std::string const thread = "its body declares a thread-local: a copy would have a second one";
    // Where a row holds two offences the earlier one wins: the `impl` is met before the
    // `thread_local!` inside it, and `include_str!` before the `static`. Rows without a reason
    // show the limits: `std::thread_local!` has a path of two segments, and the `file!()` within
    // `println!` is a macro argument.
    std::vector<Case> const cases{
        {"{}", std::nullopt},
        {"{ impl X { fn f() { thread_local! { static A: u8 = 0; } } } }", twice},
        {"{ { static A: u8 = 0; } }", a_static},
        {"{ let f = || { fn g() { static B: u8 = 1; } }; }", a_static},
        {"{ const C: u8 = 1; }", std::nullopt},
        {"{ std::thread_local! { static A: u8 = 0; } core::file!(); }", std::nullopt},
        {"{ thread_local! { static A: u8 = 0; } }", thread},
        {"{ let x = thread_local!(); }", thread},
        {"{ println!(\"{}\", file!()); }", std::nullopt},
        {"{ macro_rules! m { () => {} } m!(); }", "its body defines a `macro_rules!`, which moves with different hygiene"},
        {"{ game_log!(1); }", "its body uses `game_log!`, a macro defined outside its module's path"},
        {"{ crate::game_log!(1); }", std::nullopt},
        {"{ let s = include_str!(\"x\"); static S: u8 = 0; }",
         "its body uses `include_str!`, which means something else outside the game's source"},
        {"{ env!(\"X\"); }", "its body uses `env!`, which means something else outside the game's source"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        // A body is parsed as part of a function `f`, which makes that function the first item of
        // the file.
        auto file = rust_syntax::parse_file("t.rs", "fn f() " + c.body).value();
        auto body = rust_syntax::items_of(file->root()).front().node.field("body");
        EXPECT_EQ(body_copy_refusal(body, &restricted), c.why);
    }
}

}  // namespace
}  // namespace varneth::mod_api_gen
