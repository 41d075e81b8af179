/*
 * Checks the permission question and the waiting build against the real launcher functions and the
 * pure helpers. The fixture gives the launcher a temporary folder, no workers and a settings
 * writer that can be made to fail, so a test can store a request, answer it and read the mods list
 * back from disk. The `PendingBuild` tests need no launcher: one feeds `pending_build_check`
 * variations of a single request, the other draws the pills in a test window and inspects the
 * elements.
 */
#include "window/mods/native_permission/native_permission.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "window/root/launcher/launcher.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"

namespace varneth::native_permission {
namespace {

namespace permission = launcher::permission;
using launcher::Launcher;

// Member order matters: `entity` is made by a member function whose save callback keeps `this`, so
// `root` and `failing` are declared before it and are ready by then.
struct Permission {
    testing::TempRoot root;
    bool failing = false;
    ui::Entity<Launcher> entity = make();

    ui::Entity<Launcher> make() {
        launcher::LauncherContext context;
        // Without workers nothing runs in the background, so what a test reads right after a call
        // is that call's own result.
        context.start_workers = false;
        context.save_settings = [this](settings::Settings const&) -> Result<void> {
            // Read at each save, not when the launcher is made, so a test can switch the failure
            // on and off midway.
            if (failing) return fail("No space left on device");
            return {};
        };
        return launcher::create_launcher(context);
    }
    Launcher& l() { return entity.update([](Launcher& state) -> Launcher& { return state; }); }
    std::filesystem::path home() { return root.path() / "game"; }
    // The placeholder tells a file that can't be read, such as one never written, from an empty
    // one.
    std::string mods_list() { return base::read_whole_file(home() / "varneth-mods.txt").value_or("<none>"); }
};

// One case for each request kind. The build is the only one labelled "Allow and build", and the
// only one whose subject joins several keys.
TEST(NativePermission, LabelsAndSubjectsByKind) {
    mod_browser::Entry entry;
    entry.title = "Shiny";
    mod_browser::sources::SourceProject project;
    project.title = "Big pack";
    struct Case {
        NativePermissionRequest request;
        std::string label;
        std::string subject;
    };
    std::vector<Case> cases;
    cases.push_back({permission::BuildInstance{{"alpha", "beta"}, {}}, "Allow and build", "alpha, beta"});
    cases.push_back({permission::ToggleContent{entry, {}}, "Allow", "Shiny"});
    cases.push_back({permission::InstallPack{project}, "Allow", "Big pack"});
    cases.push_back({permission::InstallFromSource{"someone/tool", {}}, "Allow", "someone/tool"});
    cases.push_back({permission::EnableMod{"gamma", {}}, "Allow", "gamma"});
    for (auto const& c : cases) {
        EXPECT_EQ(allow_label(c.request), c.label) << c.subject;
        EXPECT_EQ(request_subject_text(c.request), c.subject);
    }
}

// Covers the four mixes of archives and C toolchain: neither gives 0, archives alone 1000 + 234 =
// 1234, both 1284, and the C toolchain alone 50.
TEST(NativePermission, ADownloadPlanCountsItsArchivesAndItsCToolchain) {
    using native_toolchain::ToolchainHost;
    std::vector<native_toolchain::ToolchainArchive> archives(2);
    archives[0].size = 1000;
    archives[1].size = 234;
    native_toolchain::CToolchain gcc;
    gcc.size = 50;
    struct Case {
        ToolchainHost plan;
        std::uint64_t size;
    };
    for (auto const& [plan, size] : std::vector<Case>{{ToolchainHost{"none", {}, std::nullopt}, 0},
                                                      {ToolchainHost{"archives", archives, std::nullopt}, 1234},
                                                      {ToolchainHost{"with-gcc", archives, gcc}, 1284},
                                                      {ToolchainHost{"gcc-only", {}, gcc}, 50}}) {
        EXPECT_EQ(download_plan_size(plan), size) << plan.triple;
    }
}

// Allowing has to be written to the settings before anything is carried out. A failed write must
// leave the question, the unset permission and the mods list as they were, so the same request can
// be answered again.
TEST(NativePermission, AFailedWriteKeepsTheQuestionAndASecondAllowCarriesItOut) {
    Permission p;
    std::filesystem::create_directories(p.home());
    p.l().permission.native_prompt = permission::EnableMod{"gamma", p.home()};
    p.failing = true;
    EXPECT_FALSE(launcher::allow_native_permission(p.l()));
    ASSERT_TRUE(p.l().permission.native_prompt);
    // Two messages are kept: a general one for the dialog and the writer's own words as its
    // detail.
    EXPECT_EQ(p.l().permission.native_permission_error, "Settings were not saved.");
    EXPECT_EQ(p.l().shared.settings_error, "No space left on device");
    EXPECT_FALSE(p.l().shared.settings.native_mods_allowed_at);  // not given until written
    // The mod wasn't switched on: no list was written, since the operation waits for the saved
    // permission.
    EXPECT_EQ(p.mods_list(), "<none>");

    // The stored request is still there, so the second call needs no new prompt. It clears both
    // the question and the error and then switches gamma on.
    p.failing = false;
    EXPECT_TRUE(launcher::allow_native_permission(p.l()));
    EXPECT_FALSE(p.l().permission.native_prompt);
    EXPECT_FALSE(p.l().permission.native_permission_error);
    EXPECT_TRUE(p.l().shared.settings.native_mods_allowed_at);
    EXPECT_EQ(p.mods_list(), "mod.gamma:true\n");
}

// A refused build takes its own mods out of the list, while a refused install has nothing there to
// undo.
TEST(NativePermission, CancelSwitchesTheBuildsModsOffAndLeavesInstallsAlone) {
    Permission p;
    std::filesystem::create_directories(p.home());
    // The unrelated mod sits between the two refused ones, so the check also shows that its line
    // survives removals on both sides.
    ASSERT_TRUE(base::write_file_atomic(p.home() / "varneth-mods.txt", "mod.alpha:true\nmod.keep:true\nmod.beta:true\n"));
    p.l().permission.pending_build = launcher::NativeBuildTarget{"inst", p.home()};
    p.l().permission.native_prompt = permission::BuildInstance{{"alpha", "beta"}, p.home()};
    launcher::close_native_permission(p.l());
    EXPECT_FALSE(p.l().permission.native_prompt);
    // The build that waited for the answer is dropped together with the question, so it can't
    // start later without the permission.
    EXPECT_FALSE(p.l().permission.pending_build);
    EXPECT_FALSE(p.l().shared.settings.native_mods_allowed_at);
    EXPECT_EQ(p.mods_list(), "mod.keep:true\n");

    // The list is compared again after this second refusal and must be the same as before it.
    p.l().permission.native_prompt = permission::InstallPack{};
    launcher::close_native_permission(p.l());
    EXPECT_EQ(p.mods_list(), "mod.keep:true\n");
}

TEST(PendingBuild, TheFourVerdicts) {
    // The base and the waited version differ on purpose, so the cases below can tell which of the
    // two a rule looks at.
    BuildRequest waiting{.target = "inst", .base_version = "v1", .waited_version = "v1-pre"};
    // Starts from a copy of the waiting request and applies one change, so each case differs from
    // a matching request in a single respect.
    auto current = [&](auto change) {
        CurrentBuildRequest now{.request = waiting};
        change(now);
        return std::optional<CurrentBuildRequest>(now);
    };
    auto same = [](CurrentBuildRequest&) {};
    auto installed = [](std::string const&) { return true; };
    auto missing = [](std::string const&) { return false; };
    auto stopped = [](PendingBuildVerdict const& v) { return std::get<verdict::Stopped>(v).message; };

    // An instance that is gone stops the build even though the base counts as installed, which
    // shows that this check comes first.
    EXPECT_EQ(stopped(pending_build_check(waiting, std::nullopt, installed)),
              "The build waiting for v1-pre to be prepared stopped: its instance or the permission for native mods changed "
              "meanwhile.");
    EXPECT_TRUE(std::holds_alternative<verdict::Stopped>(
        pending_build_check(waiting, current([](CurrentBuildRequest& c) { c.request.first = "x"; }), installed)));
    auto failed_here = current([](CurrentBuildRequest& c) { c.failed_preparation = {{"v1-pre", "disk full"}}; });
    // The same failure gives two verdicts: with the base installed the build goes ahead, and
    // without it the build stops with the failure's words.
    EXPECT_TRUE(std::holds_alternative<verdict::BuildNow>(pending_build_check(waiting, failed_here, installed)));
    EXPECT_EQ(stopped(pending_build_check(waiting, failed_here, missing)), "disk full");
    auto failed_silently = current([](CurrentBuildRequest& c) { c.failed_preparation = {{"v1-pre", ""}}; });
    EXPECT_EQ(stopped(pending_build_check(waiting, failed_silently, missing)),
              "Preparing v1-pre did not start, so the build can't begin.");
    // v0 is neither the base nor the waited version, so its failure is ignored and the base is
    // prepared.
    auto failed_elsewhere = current([](CurrentBuildRequest& c) { c.failed_preparation = {{"v0", "gone"}}; });
    EXPECT_TRUE(std::holds_alternative<verdict::PrepareBase>(pending_build_check(waiting, failed_elsewhere, missing)));
    EXPECT_TRUE(std::holds_alternative<verdict::KeepWaiting>(
        pending_build_check(waiting, current([](CurrentBuildRequest& c) { c.preparation_queued = true; }), missing)));
    // Here the base itself is being prepared, not v1-pre, and that is also worth waiting for; v9
    // in the next case is not.
    EXPECT_TRUE(std::holds_alternative<verdict::KeepWaiting>(
        pending_build_check(waiting, current([](CurrentBuildRequest& c) { c.preparing_version = "v1"; }), missing)));
    EXPECT_TRUE(std::holds_alternative<verdict::PrepareBase>(
        pending_build_check(waiting, current([](CurrentBuildRequest& c) { c.preparing_version = "v9"; }), missing)));
    // Nothing changed, installed, failed, queued or under way: the one state in which preparation
    // has to be asked for.
    EXPECT_TRUE(std::holds_alternative<verdict::PrepareBase>(pending_build_check(waiting, current(same), missing)));
}

TEST(PendingBuild, PillsMarkDoneCurrentAndPendingSteps) {
    PillColours colours{ui::Rgba::hex(0x111111, 1), ui::Rgba::hex(0x222222, 1), ui::Rgba::hex(0x333333, 1)};
    std::uint8_t current = 255;
    // The builder captures `current` by reference, so changing it and drawing again shows the new
    // step in the same window.
    ui::testing::TestWindow window([&](ui::Window&) {
        auto row = ui::div().flex_row();
        for (auto& pill : build_step_pills(current, colours)) row = std::move(row).child(std::move(pill));
        return row;
    });
    auto fill = [&](int step) { return std::get<ui::Rgba>(window.window.find("build-step#" + std::to_string(step))->style.background.value()); };
    // With 255 no step may carry a tick, although each step number is below it.
    for (int step = 0; step < 3; ++step) {
        EXPECT_FALSE(window.window.find("build-step#" + std::to_string(step) + "/tick")) << step;
    }
    EXPECT_EQ(window.window.find("build-step#2/label/text")->text, "Install");
    current = 1;
    window.draw();
    EXPECT_TRUE(window.window.find("build-step#0/tick"));
    EXPECT_FALSE(window.window.find("build-step#1/tick"));
    // The test colours are opaque, so scaling their alpha gives exactly 0.18 and 0.10, and the
    // expected fills can be set directly.
    auto current_fill = colours.current;
    current_fill.a = 0.18f;
    auto pending_fill = colours.pending;
    pending_fill.a = 0.10f;
    EXPECT_EQ(fill(1), current_fill);
    EXPECT_EQ(fill(2), pending_fill);
}

}  // namespace
}  // namespace varneth::native_permission
