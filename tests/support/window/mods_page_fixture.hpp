// The mods page's tests' shared fixture: the page over a private data folder and a
// fake Modrinth, drawn headless, with the projects it lists, a registry index of one
// pack, and a picture to serve.
#pragma once

#include <gtest/gtest.h>
#include <fmt/core.h>
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <future>
#include <thread>

#include "base/files.hpp"
#include "window/mods/mod_images/mod_images.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_index/mod_index.hpp"
#include "game/instances/installed_pack.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/versions/prepared_data.hpp"
#include "mod_package/files/install_lock.hpp"
#include "base/digest.hpp"
#include "support/fake_modrinth.hpp"
#include "support/loopback_server.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_frame.hpp"
#include "support/test_paths.hpp"
#include "services/data_location/paths.hpp"
#include "ui/image/picture.hpp"
#include "ui/render/testing/offscreen.hpp"
#include "ui/shaping/font_collection.hpp"
#include "ui/shaping/shaping_text_system.hpp"
#include "support/zip_maker.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher_render/render.hpp"
#include "window/mods/mods_page/mods_page.hpp"

namespace varneth::mods_page {

namespace fs = std::filesystem;
using mod_browser::sources::ProjectKind;
using mod_browser::sources::SourceNumber;
using testing::FakeFile;
using testing::FakeModrinth;
using testing::FakeProject;
using testing::FakeVersion;

inline FakeProject pack(std::string const& id, std::string type = "resourcepack") {
    auto file = id + (type == "datapack" ? "-dp.zip" : ".zip");
    return FakeProject{.id = id,
                       .slug = id,
                       .title = "Pack " + id,
                       .type = std::move(type),
                       .versions = {FakeVersion{.id = id + "-v",
                                                .number = "1.0",
                                                .game_versions = {"26.3"},
                                                .loaders = {"minecraft"},
                                                .files = {FakeFile{.name = file, .bytes = "bytes of " + id}}}}};
}

// The window on the mods page against a loopback Modrinth and a local own index.
struct Page {
    testing::TempRoot root;
    FakeModrinth modrinth;
    ui::RecordingWindowOps ops;
    ui::Entity<launcher::Launcher> launcher;
    ui::testing::TestWindow window;

    explicit Page(std::string const& start, ui::Size viewport = {1180, 2400},
                  std::string const& index = R"({"schema": 1, "projects": []})")
        : launcher(make(start, index)),
          window([this](ui::Window& w) {
              return launcher_render::render(launcher, w);
          }, viewport) {
        // The launcher here keeps the steady clock, and the frames judge a toast's age by
        // the window's: both start from the same moment, or a toast posted on a machine
        // up for less than the manual clock's start reads as long gone.
        window.clock.set(std::chrono::steady_clock::now());
    }

    ui::Entity<launcher::Launcher> make(std::string const& start, std::string const& index) {
        root.env().set("VARNETH_LAUNCHER_MOTION", "full");
        root.env().set("VARNETH_LAUNCHER_PAGE", start);
        root.env().set("VARNETH_MOD_INDEX", root.write("index.json", index).string());
        modrinth.point_endpoints(root.env());
        launcher::LauncherContext context;
        context.start_workers = false;
        context.ops = &ops;
        context.save_settings = [](settings::Settings const&) -> Result<void> { return {}; };
        auto made = launcher::create_launcher(context);
        made.update([](launcher::Launcher& l) {
            l.first_run.reveal = launcher::Reveal::Done;
            l.first_run.data_collection.consent.version = 2;
            l.shared.signed_in = true;
        });
        return made;
    }
    mods_state::ModsPageState const& mods() { return launcher.read().mods.read(); }
    // The search target the page's state asks now, at `offset`.
    std::string target(std::uint64_t offset = 0) {
        auto query = mods_state::mods_query_from_state(mods());
        query.offset = offset;
        return mod_browser::sources::search_path(query);
    }
    void answer(std::uint64_t offset, std::vector<FakeProject> const& hits, std::uint64_t total) {
        // Each hit is already a JSON object; the page is those joined.
        std::string list;
        for (auto const& hit : hits) list += (list.empty() ? "" : ",") + modrinth.hit_json(hit);
        modrinth.server().reply(target(offset), fmt::format(R"({{"hits":[{}],"offset":{},"limit":20,"total_hits":{}}})", list, offset, total));
    }
    // Drains the channel and draws until `done` holds.
    template <class Done>
    void pump(Done done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            launcher.update([](launcher::Launcher& l) { l.handle_messages(); });
            window.draw();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done());
    }
    void settle() {
        pump([&] { return !mods().loading && !mods().installing_id && !mods().removing && mods().installed_loaded; });
    }
    // Serves the packs and lists them as the page's first answer.
    void list_packs(std::vector<std::string> const& ids) {
        std::vector<FakeProject> hits;
        for (auto const& id : ids) {
            hits.push_back(pack(id));
            modrinth.add_project(hits.back());
        }
        answer(0, hits, hits.size());
        research();
    }
    // The first frame searched before the test's answers were in place: search again.
    void research() {
        settle();
        launcher.update([](launcher::Launcher& l) { l.mods.update([&](mods_state::ModsPageState& m) { return mods_state::refresh_mods_results(m, launcher::mods_context(l), std::nullopt, mods_state::KeepRows::No); }); });
        settle();
    }
    std::optional<ui::ElementInfo> find(std::string_view id) { return window.window.find(id); }
    bool shows(std::string_view id) { return find(id).has_value(); }
    std::string text_of(std::string_view path) {
        auto found = find(path);
        return found ? found->text : std::string("(missing)");
    }
};

// A registry resource pack on this computer, in two versions, newest first.
inline std::string registry_index(fs::path const& pack_file) {
    fs::create_directories(pack_file.parent_path());
    testing::make_zip(pack_file, {{"pack.mcmeta", R"({"pack": {"pack_format": 46, "description": "x"}})"}});
    auto sha256 = base::file_digest_hex(base::DigestKind::Sha256, pack_file).value();
    auto version = [&](char const* number) {
        return fmt::format(R"({{"version": "{}", "api": "46", "game": "26.3", "file": {{"name": "glass.zip",
            "url": "file://{}", "size": {}, "sha256": "{}"}}}})",
                           number, pack_file.string(), fs::file_size(pack_file), sha256);
    };
    return fmt::format(R"({{"schema": 1, "projects": [{{"id": "glass", "kind": "resourcepack", "name": "Clear Glass",
        "summary": "Clear glass panes", "license": "MIT", "source": "https://example.org/glass", "authors": ["Ann"],
        "downloads": 5, "versions": [{}, {}]}}]}})",
                       version("2.0"), version("1.0"));
}

// A PNG of `width` × `height` pixels of one colour.
inline std::string picture_png(std::uint32_t width, std::uint32_t height) {
    ui::ImageData picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(std::size_t{width} * height * 4, 180);
    return *ui::image::encode_png(picture);
}

}  // namespace varneth::mods_page
