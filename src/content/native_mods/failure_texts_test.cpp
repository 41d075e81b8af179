// Which mod a failed build names, and a refused SDK's reason kept in the log.
#include "content/native_mods/failure_texts.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// Covers both searches with the same list, where "beta" stands before "alpha".
TEST(FailureTexts, TheModNamedFollowsTheListOrder) {
    std::vector<std::string> mods{"beta", "alpha"};
    // The text mentions alpha first, yet beta is expected: the search goes through the list, not
    // through the text.
    EXPECT_EQ(mod_named_in_compile_failure("Compiling alpha failed (exit 1). Compiling beta failed (exit 1).", mods),
              "beta");
    // A mod outside the list isn't reported, even though the text names it as failed.
    EXPECT_EQ(mod_named_in_compile_failure("Compiling gamma failed (exit 1).", mods), std::nullopt);
    // The leading "x " shows that the refusal may stand anywhere in the text. Both of beta's
    // refusals and alpha's build-script one are tried without a match before alpha's features
    // refusal fits.
    auto refused = mod_refused_in_text("x E_NATIVE_FEATURES: alpha requests Cargo features; use the pinned SDK feature "
                                       "set y",
                                       mods);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->mod, "alpha");
    EXPECT_EQ(refused->kind, PrebuiltRouteError::Kind::Features);
}

// A message shown earlier is read for what it tells of the mod tools, also when words
// of its own stand around the error's text.
TEST(FailureTexts, AStoredMessageToldOfTheModTools) {
    using Kind = ModToolsError::Kind;
    // Takes the wording from mod_tools_error_text, so the cases check that the classifier
    // recognises what that function really writes, with or without a size.
    auto text = [](Kind kind, std::optional<std::uint64_t> size = std::nullopt) {
        return mod_tools_error_text(ModToolsError{kind, "the Oct 15 update", size, "1.80.0"});
    };
    // An empty kind means the message must not be recognised, as for a refusal, a bare part of a
    // sentence or a cancelled build.
    struct Case {
        std::string message;
        std::optional<ModToolsMessageKind> kind;
    } const cases[] = {
        {text(Kind::NotReady), ModToolsMessageKind::Unavailable},
        {"Can't check lamp against v0.5.0. " + text(Kind::NotReady), ModToolsMessageKind::Unavailable},
        {text(Kind::TooOld), ModToolsMessageKind::Unavailable},
        {text(Kind::FailedSafetyCheck), ModToolsMessageKind::SafetyCheck},
        {text(Kind::Offline), ModToolsMessageKind::Offline},
        {"error: " + text(Kind::Offline, 1'500'000), ModToolsMessageKind::Offline},
        {text(Kind::Refused), std::nullopt},
        {"The mod tools for v0.5.0 aren't ready", std::nullopt},
        {"Build cancelled", std::nullopt},
    };
    // Prints the message on a mismatch, since the line number alone wouldn't tell which case
    // failed.
    for (auto const& c : cases) {
        EXPECT_EQ(classify_mod_tools_message(c.message), c.kind) << c.message;
    }
}

// The reason must be missing from the returned sentence and present in the build log; checking one
// without the other would miss a reason that is lost or shown to the player.
TEST(FailureTexts, RefusedToolsKeepTheirReasonInTheLog) {
    testing::TempRoot root;
    ModToolsError refused{ModToolsError::Kind::FailedSafetyCheck, "v0.5.0", std::nullopt, "bad signature line 3"};
    auto text = mod_tools_error_logged_text(refused);
    EXPECT_EQ(text, mod_tools_error_text(refused));
    EXPECT_EQ(text.find("bad signature"), std::string::npos);
    EXPECT_NE(base::read_whole_file(native_build_log_path()).value().find(
                  "The mod tools for v0.5.0 were refused: bad signature line 3"),
              std::string::npos);
}

}  // namespace
}  // namespace varneth::native_mods
