// Native-mod notices.
#include "content/native_mods/notices.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "game/versions/release_cache.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

// The exact English wording is pinned, so a changed sentence has to be changed here as well.
TEST(NativeNotices, Sentences) {
    testing::TempRoot root;
    // Versions cached by an earlier test in this process could otherwise name a build that this
    // temporary root doesn't hold.
    versions::detail::reset_release_cache();
    // Forty characters make it a full commit. No installed version is written for it, so it stays
    // the build whose version can't be named.
    std::string commit(40, 'b');
    // The played build is named by its version, looked up from its revision alone.
    std::string nightly = "4e5f6a7" + std::string(33, 'e');
    // The folder name ends in `4e5f6a7`, the first seven characters of `nightly`, which ties the
    // revision to a version. The date in the same name becomes "Oct 16 update" in the third case.
    // The marker file is left empty.
    root.write(versions::version_dir("nightly-2026-10-16-4e5f6a7") / ".installed", "");
    struct Case {
        char const* what;
        std::optional<std::string> pin;
        std::string played;
        std::string notice;
    } const cases[] = {
        {"made for the played build", std::nullopt, commit, "Made for the Varneth you play"},
        {"neither build known", std::string("1234567abc"), commit,
         "Made for 1234567, not the Varneth you play. Building checks whether it fits your game: it does when "
         "nothing it uses changed."},
        {"the played build a known Nightly", commit, nightly,
         "Made for another Varneth version; you play the Oct 16 update. Building checks whether it fits your game: "
         "it does when nothing it uses changed."},
    };
    // In the second case the pin is cut to its first seven characters, `1234567abc` to `1234567`,
    // and the player's build goes unnamed because `commit` has no known version.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(native_pin_notice(c.pin, c.played), c.notice);
    }
    EXPECT_EQ(native_refusal_text(PrebuiltRouteError{PrebuiltRouteError::Kind::BuildScript, "Example"}),
              "Example can't be built here: it brings build steps of its own, which Varneth doesn't run. The problem "
              "is in the mod, not in your game. Switch it off to play, or send the log to its author.");
    EXPECT_EQ(native_refusal_text(ModToolsError{.kind = ModToolsError::Kind::Cancelled}), "Build cancelled");
    EXPECT_EQ(native_build_step_label(0), "Prepare");
    EXPECT_EQ(native_build_step_label(1), "Build");
    // 7 stands for a step number past the named ones, which falls to the last label instead of
    // failing.
    EXPECT_EQ(native_build_step_label(7), "Install");
    EXPECT_EQ(i18n_your_version(std::nullopt, commit), "your Varneth version");
    // The description's version is shown although its revision `zzz` differs from the revision
    // passed beside it.
    EXPECT_EQ(i18n_your_version(SdkDescription{"zzz", std::string("v0.6.0")}, commit), "v0.6.0");
}

// The rows pin the order of the checks: file ending first, then the removed [[inject]], then the
// old native format.
TEST(NativeNotices, LegacyPackageNotes) {
    std::string const old_format = "Made for the old native mod format: Play leaves it out. It needs a version made for "
                                   "the new SDK.";
    struct Case {
        ModRow row;
        std::optional<std::string> note;
    };
    // Rows two and three carry the same flags and differ only in the file ending, which decides
    // the note. Rows three and four differ only in `active`, so [[inject]] counts just for a
    // package set aside. The last two give nothing: being set aside is no reason by itself, and
    // `vnmod` without its dot is a name, not an ending.
    for (auto const& each : std::vector<Case>{
             // The old file ending wins even with every flag clear.
             {{.path = "varneth-mods/a.vnmod"}, "Old format (.vnmod): ask its author to republish it as .vmod"},
             {{.path = "varneth-mods/a.vnmod", .active = false, .old_native_format = true, .uses_inject = true},
              "Old format (.vnmod): ask its author to republish it as .vmod"},
             {{.path = "varneth-mods/a.vmod", .active = false, .old_native_format = true, .uses_inject = true},
              "Uses the removed [[inject]] and shares its id with another mod: remove this file."},
             // A package still taking part is not the one that shares its id.
             {{.path = "varneth-mods/a.vmod", .active = true, .old_native_format = true, .uses_inject = true}, old_format},
             {{.path = "varneth-native-mods/a.vmod", .old_native_format = true}, old_format},
             {{.path = "varneth-mods/a.vmod", .active = false}, std::nullopt},
             {{.path = "vnmod"}, std::nullopt},
         }) {
        SCOPED_TRACE(each.row.path);
        EXPECT_EQ(legacy_package_note(each.row), each.note);
    }
}

}  // namespace
}  // namespace varneth::native_mods
