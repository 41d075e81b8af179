// The offer to move native mods onto a newer version: how many fit, a line for each
// that doesn't, only the worlds that use a mod it switches off, and no look at the
// instance while native mods aren't allowed.
#include "content/native_projects/update_offer.hpp"

#include <gtest/gtest.h>

#include "content/native_mods/installed_mods.hpp"
#include "content/native_mods/verdicts.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_projects {
namespace {

namespace fs = std::filesystem;

// Sets only the name and the mod list, the two fields update_offer_from_plan reads; every other
// member keeps its default.
worlds::World world(std::string name, std::vector<std::string> mods) {
    worlds::World made;
    made.name = std::move(name);
    made.mods = std::move(mods);
    return made;
}

// Runs hand-made plans through update_offer_from_plan, so no mod is gathered or checked. The whole
// summary is compared, which pins the count, the wording and the order of the lines together.
TEST(UpdateOffer, SaysHowManyFitAndWhichWorldsLoseAMod) {
    // Each line gives the verdict's short reason, not its whole detail sentence.
    NeedsChoice unfit{"glow doesn't fit this game.", "Made for v0.4 only: it changes the game's own code, so it works on "
                      "exactly that build.", "", ""};
    // The reason set here is what switched_off copies into the record, so the expected lines hold
    // its short wording and none of the long text above.
    unfit.reason = native_mods::verdict_reason(native_mods::OnlyMadeFor{"v0.4", "mixins"});
    NeedsChoice newer = unfit;
    // Only this kind of record ends in the advice to update the instance; `unfit` keeps its
    // default and tells the player to wait for the author.
    newer.left_out = native_mods::LeftOutReason::Newer;
    newer.reason = native_mods::verdict_reason(native_mods::UsesUnknown{"v0.6", native_mods::BuildRelation::ModNewer});
    struct Case {
        char const* name;
        std::vector<PlannedMod> mods;
        std::string summary;
        std::vector<std::string> worlds;
    };
    // The chain case has one verdict against a mod, the one on dust. wire needs dust and lamp
    // needs wire, so match_mod_lists adds both although they are Ready: three of three go off,
    // leaving 0 that fit, and the lines run from the cause outwards.
    std::vector<Case> cases = {
        {"one that fits", {{"glow", Ready{}}}, "Move to v0.5.0? Your native mod fits it.", {}},
        {"all fit", {{"glow", Ready{}}, {"dust", ReadyWithNote{"Made for v0.4. Fits this game too."}}},
         "Move to v0.5.0? All 2 of your native mods fit it.", {}},
        {"one doesn't",
         {{"glow", unfit}, {"dust", Ready{}}},
         "Move to v0.5.0? 1 of your 2 native mods fit it.\nglow does not: it changes the game's own code. It will "
         "be switched off until its author makes a version that fits.",
         {"Home", "Caves"}},
        {"made for a newer one",
         {{"dust", newer}},
         "Move to v0.5.0? 0 of your 1 native mods fit it.\ndust does not: its package doesn't say what it uses. It will "
         "be switched off. To use it, update this instance to the version it was made for.",
         {"Caves"}},
        {"needs a mod made for a newer one",
         {{"lamp", Ready{}, {"wire"}}, {"wire", Ready{}, {"dust"}}, {"dust", newer}},
         "Move to v0.5.0? 0 of your 3 native mods fit it.\ndust does not: its package doesn't say what it uses. It will "
         "be switched off. To use it, update this instance to the version it was made for.\nwire does not: it "
         "needs dust, which doesn't fit. It will be switched off. dust was made for a newer game build than this update "
         "offers.\nlamp does not: it needs wire, which doesn't fit. It will be switched off. dust was made for a newer "
         "game build than this update offers.",
         {"Caves"}},
        {"needs a mod that doesn't fit",
         {{"lamp", Ready{}, {"glow"}}, {"glow", unfit}},
         "Move to v0.5.0? 0 of your 2 native mods fit it.\nglow does not: it changes the game's own code. It will "
         "be switched off until its author makes a version that fits.\nlamp does not: it needs glow, "
         "which doesn't fit. It will be switched off until its author makes a version that fits.",
         {"Home", "Caves"}},
    };
    // Caves uses both mods yet must be named once, and Plain uses none and must not appear. With
    // only dust off, Home stays out as well.
    std::vector<worlds::World> saved = {world("Home", {"glow"}), world("Caves", {"glow", "dust"}), world("Plain", {})};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        NativeBuildPlan plan{std::nullopt, c.mods};
        auto offer = update_offer_from_plan("v0.5.0", "v0.5.0", plan, saved);
        EXPECT_EQ(offer.version, "v0.5.0");
        EXPECT_EQ(offer.summary, c.summary);
        EXPECT_EQ(offer.worlds, c.worlds);
    }
}

// Nothing here grants the permission, so the call is expected to end at its first check.
TEST(UpdateOffer, WaitsForThePermissionBeforeTouchingTheInstance) {
    testing::TempRoot root;
    auto instance = root.path() / "instance";
    root.write(instance / "varneth-native-mods/x.vmod", "not touched");
    auto offer = plan_update_offer(instance, "v0.5.0");
    // Must be an ASSERT: reading error() from an offer that succeeded is undefined.
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().kind, NativeError::Kind::NotTrusted);
    // The folder handed to the gathering step must still be absent, which shows that the refusal
    // came first.
    EXPECT_FALSE(fs::exists(native_mods::installed_checked_folder()));
}

}  // namespace
}  // namespace varneth::native_projects
