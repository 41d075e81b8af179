/*
 * Runs the wardrobe's cache, item-file and task functions against a temporary folder and a
 * scripted service, so the checks see real files and counted requests but no real server. The
 * queue and its cache file are checked first, then item downloads, then whole load and sync tasks,
 * and last the functions that work out what is worn. The steps inside a test build on each other:
 * a file, session or cache left by one call is the input of the next, so reordering them changes
 * what is proved.
 */
#include "services/wardrobe/wardrobe.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include <nlohmann/json.hpp>

#include "support/cosmetic_item_fixtures.hpp"
#include "support/fake_cosmetics_service.hpp"
#include "support/temp_root.hpp"

namespace varneth::wardrobe {
namespace {

using cosmetics::Equip;
using cosmetics::Visible;
using cosmetics_service::fixtures::FakeCosmeticsService;
using cosmetics_service::fixtures::me_json;

// The theme stays unset, because `load_item_files` leaves out entries that have one; the case that
// needs a theme sets it afterwards.
cosmetics::Entry entry(std::string id, std::string hash, std::string slot = "head") {
    cosmetics::Entry out;
    out.id = std::move(id);
    out.hash = std::move(hash);
    out.slot = std::move(slot);
    return out;
}

TEST(Wardrobe, CacheFileAndQueue) {
    testing::TempRoot root;
    auto folder = root.path() / "wardrobe";
    root.write("wardrobe/u1.json", R"({"me":null,"pending":[]})");
    EXPECT_EQ(load_wardrobe_cache(folder, "u1"), cosmetics::WardrobeCache{});
    // Without the "pending" key the file must still load as the empty cache instead of failing.
    root.write("wardrobe/u2.json", R"({"me":null})");
    EXPECT_EQ(load_wardrobe_cache(folder, "u2"), cosmetics::WardrobeCache{});

    cosmetics::WardrobeCache cache;
    // Both Equip changes target "head", so the second drops the first and goes to the end: a,
    // visible, b becomes visible, b.
    record_change(cache, Equip{"head", "a"});
    record_change(cache, Visible{false});
    record_change(cache, Equip{"head", "b"});
    EXPECT_EQ(cache.pending, (std::vector<cosmetics::PendingChange>{Visible{false}, Equip{"head", "b"}}));
    ASSERT_TRUE(save_wardrobe_cache(cache, folder, "u-3"));
    EXPECT_EQ(load_wardrobe_cache(folder, "u-3"), cache);
    // Joined unchecked, this uuid would climb out of `wardrobe` and create `x.json` in the root,
    // which is where the next check looks.
    EXPECT_FALSE(save_wardrobe_cache(cache, folder, "../x"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "x.json"));
    // Only the cache file itself is left in the folder: each save's temporary is its own.
    auto names = base::utf8_entry_names(folder).value();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto const& n) { return n.ends_with(".tmp"); }), 0);
}

TEST(Wardrobe, ItemFilesAreCheckedCachedAndNamedSafely) {
    testing::TempRoot root;
    FakeCosmeticsService service;
    std::string good = cosmetic_items::fixtures::head_item().dump();
    service.script("GET /v1/items/hat", {{200, good}});
    service.script("GET /v1/items/bad", {{200, "{}"}});
    auto items = root.path() / "items";
    auto first = fetch_item_file(service.base(), entry("hat", "h1"), items);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::exists(items / "hat-h1.json"));
    // Served from `hat-h1.json`, so the service's call count stays at 1.
    ASSERT_TRUE(fetch_item_file(service.base(), entry("hat", "h1"), items));
    EXPECT_EQ(service.calls().size(), 1u);

    // The "-" joins id and hash in the file name, so neither part may contain one; an empty hash
    // and a path step are refused as well.
    for (auto const& unsafe : {entry("a-b", "h"), entry("hat", ""), entry("../hat", "h")}) {
        EXPECT_EQ(fetch_item_file(service.base(), unsafe, items).error().status, 200);
    }
    EXPECT_EQ(fetch_item_file(service.base(), entry("bad", "h"), items).error().status, 200);
    EXPECT_FALSE(std::filesystem::exists(items / "bad-h.json"));
    // One request for "hat" and one for "bad": the three refused entries never reached the
    // service.
    EXPECT_EQ(service.calls().size(), 2u);

    auto themed = entry("sky", "h");
    themed.theme = cosmetics::Theme{};
    // "hat" passes, "bad" fails its checks and "sky" is skipped for its theme, which leaves one
    // file of three entries.
    auto files = load_item_files(service.base(), {entry("hat", "h1"), entry("bad", "h"), themed}, items);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.contains("hat"));
}

TEST(Wardrobe, LoadAndSyncTasks) {
    testing::TempRoot root;
    FakeCosmeticsService service;
    service.script("GET /v1/catalogue", {{503, ""}});
    auto folder = root.path() / "wardrobe";
    cosmetics::WardrobeCache cache;
    record_change(cache, Equip{"head", "cap"});
    auto offline = load_task(service.base(), {"u1", "Alex"}, cache, nullptr, nullptr, folder);
    EXPECT_EQ(offline.error->status, 503);
    // Nothing wrote a file for u1 before this load, so the queued change found here shows that a
    // failed load still saves.
    EXPECT_EQ(load_wardrobe_cache(folder, "u1").pending.size(), 1u);

    service.script("GET /v1/catalogue", {{200, R"({"items":[]})"}});
    service.script("POST /v1/auth/start", {{200, R"({"server_id":"s"})"}});
    service.script("POST /v1/auth/finish", {{200, R"({"session":"t","uuid":"u1","name":"Alex","expires_in":600})"}});
    service.script("PUT /v1/equipped", {{200, me_json(R"({"head":"cap"})")}});
    service.script("GET /v1/me", {{200, me_json(R"({"head":"cap"})")}});
    auto joined = [](std::string const&, std::string const&) -> Result<void> { return {}; };
    // The earlier load worked on a copy, so `cache` still queues the cap; this load signs in,
    // sends it and then reads the record.
    auto loaded = load_task(service.base(), {"u1", "Alex"}, cache, nullptr, joined, folder);
    ASSERT_FALSE(loaded.error) << loaded.error->status;
    EXPECT_TRUE(loaded.cache.pending.empty());
    EXPECT_EQ(loaded.cache.me->equipped.at("head"), "cap");
    ASSERT_TRUE(loaded.session);

    // A change the window made while the task ran is in the file the task writes, and
    // stays out of the task's own result: the window applies it on top.
    auto during = std::make_shared<ChangesDuringTask>();
    // The cape is never recorded in `loaded.cache`, whose queue is empty, so the next task can
    // write it only by folding in `during`.
    ASSERT_TRUE(save_change(loaded.cache, Equip{"back", "cape"}, during, folder, "u1"));
    service.script("GET /v1/catalogue", {{503, ""}});
    auto again = load_task(service.base(), {"u1", "Alex"}, loaded.cache, loaded.session, joined, folder, during);
    EXPECT_TRUE(again.cache.pending.empty());
    EXPECT_EQ(load_wardrobe_cache(folder, "u1").pending,
              (std::vector<cosmetics::PendingChange>{Equip{"back", "cape"}}));

    service.script("PUT /v1/visible", {{503, ""}});
    record_change(loaded.cache, Visible{false});
    // `during` is left out, so the file is rewritten from this cache alone: it holds one change,
    // the unsent Visible, and no longer the cape.
    auto synced = sync_task(service.base(), "u1", loaded.cache, loaded.session, folder);
    EXPECT_EQ(synced.error->status, 503);
    EXPECT_EQ(synced.cache.pending.size(), 1u);
    EXPECT_EQ(load_wardrobe_cache(folder, "u1").pending.size(), 1u);
}

TEST(Wardrobe, OutfitWithTheTileTriedOn) {
    std::map<std::string, std::string> equipped{{"head", "cap"}, {"back", "cape"}};
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(outfit_with_preview(equipped, std::nullopt), (Pairs{{"back", "cape"}, {"head", "cap"}}));
    // A slot paired with no item means the slot is tried on empty, so "head" drops out of the
    // outfit.
    EXPECT_EQ(outfit_with_preview(equipped, std::pair{std::string("head"), std::optional<std::string>()}), (Pairs{{"back", "cape"}}));
    EXPECT_EQ(outfit_with_preview(equipped, std::pair{std::string("aura"), std::optional<std::string>("glow")}),
              (Pairs{{"aura", "glow"}, {"back", "cape"}, {"head", "cap"}}));
    // The 3-D view gets the worn items' checked files in that order, without a name tag
    // or an item whose file did not check out.
    auto model = [](std::string id, cosmetic_items::Slot slot) {
        auto item = std::make_shared<cosmetic_items::ItemModel>();
        item->id = std::move(id);
        item->slot = slot;
        return std::shared_ptr<cosmetic_items::ItemModel const>(item);
    };
    // "tag" has a file here, so its absence from the result can only come from being a name tag,
    // while "gone" has no file at all.
    ItemFiles files{{"cape", model("cape", cosmetic_items::Slot::Back)},
                    {"cap", model("cap", cosmetic_items::Slot::Head)},
                    {"tag", model("tag", cosmetic_items::Slot::NameTag)}};
    auto worn = worn_item_files({{"back", "cape"}, {"head", "cap"}, {"name_tag", "tag"}, {"aura", "gone"}}, files);
    ASSERT_EQ(worn.size(), 2u);
    // Shared pointers compare by address, so this expects the very same model object and not an
    // equal copy.
    EXPECT_EQ(worn[0], files["cape"]);
    EXPECT_EQ(worn[1], files["cap"]);
    // The length limit is inclusive: 64 characters pass and 65 do not.
    EXPECT_TRUE(safe_item_name(std::string(64, 'a')));
    EXPECT_FALSE(safe_item_name(std::string(65, 'a')));
}

}  // namespace
}  // namespace varneth::wardrobe
