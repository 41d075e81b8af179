// Native-mod notices.
#include "content/native_mods/notices.hpp"

#include <gtest/gtest.h>

namespace varneth::native_mods {
namespace {

TEST(NativeNotices, Sentences) {
    std::string commit(40, 'b');
    EXPECT_EQ(native_pin_notice(std::nullopt, commit), "Made for the Varneth you play");
    EXPECT_EQ(native_pin_notice(std::string("1234567abc"), commit),
              "Made for 1234567, not the Varneth you play. Building checks whether it fits your game: it does when "
              "nothing it uses changed.");
    EXPECT_EQ(native_refusal_text(ModRefusal{"Example", ModRefusal::Reason::BuildScript}),
              "Example can't be built here: it brings build steps of its own, which Varneth doesn't run. The problem "
              "is in the mod, not in your game. Switch it off to play, or send the log to its author.");
    EXPECT_EQ(native_refusal_text(ModToolsError{.kind = ModToolsError::Kind::Cancelled}), "Build cancelled");
    EXPECT_EQ(native_build_step_label(0), "Prepare");
    EXPECT_EQ(native_build_step_label(1), "Build");
    EXPECT_EQ(native_build_step_label(7), "Install");
    EXPECT_EQ(i18n_your_version(std::nullopt, commit), "your Varneth version");
    EXPECT_EQ(i18n_your_version(SdkDescription{"zzz", std::string("v0.6.0")}, commit), "v0.6.0");
}

TEST(NativeNotices, InstalledPackageNotes) {
    using Entry = mod_package::files::ListedPackageEntry;
    std::string const old_format = "Made for the old native mod format: Play leaves it out. It needs a version made for "
                                   "the new SDK.";
    struct Case {
        Entry entry;
        std::optional<std::string> note;
    };
    for (auto const& each : std::vector<Case>{
             {{.install_path = "varneth-mods/a.vnmod", .uses_removed_inject = true, .old_native_format = true},
              "Old format (.vnmod): ask its author to republish it as .vmod"},
             {{.install_path = "varneth-mods/a.vmod", .uses_removed_inject = true, .shares_id = true,
               .old_native_format = true},
              "Uses the removed [[inject]] and shares its id with another mod: remove this file."},
             {{.install_path = "varneth-mods/a.vmod", .uses_removed_inject = true, .old_native_format = true},
              old_format},
             {{.install_path = "varneth-mods/a.vmod", .shares_id = true}, std::nullopt},
         }) {
        SCOPED_TRACE(each.entry.install_path);
        EXPECT_EQ(installed_package_note(each.entry), each.note);
    }
}

}  // namespace
}  // namespace varneth::native_mods
