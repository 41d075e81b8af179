// The wardrobe's state kept outside the window: the cache file per account (the last
// catalogue and player record and the changes not yet sent), the folder of checked
// item files, and the two background exchanges with the cosmetics service (the load
// when the wardrobe opens, the sync after a change), each as a plain blocking function
// a task runs on a copy of the cache.
//
// Cache files are written whole through temporary files of their own, so a save after
// a change on the window's thread and a task's save on its worker never mix. An item id
// or content hash that is not 1 to 64 of A-Z, a-z, 0-9 and "_" is never joined into a
// path or fetched; an account uuid must be 1 to 64 of those and "-".
// Thread rule: any thread; the functions share nothing but the files.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cosmetic_items/item_model.hpp"
#include "services/cosmetics/cosmetics_records.hpp"
#include "services/cosmetics_service/cosmetics_client.hpp"

namespace varneth::wardrobe {

namespace fs = std::filesystem;

using ItemFiles = std::map<std::string, std::shared_ptr<cosmetic_items::ItemModel const>>;

// "wardrobe" in the launcher's data folder; its "items" folder holds item files.
fs::path wardrobe_folder();

// Ids and hashes the wardrobe joins into names and addresses.
bool safe_item_name(std::string_view text);

// Never fails: a missing or damaged file is the empty cache.
cosmetics::WardrobeCache load_wardrobe_cache(fs::path const& folder, std::string_view uuid);
Result<void> save_wardrobe_cache(cosmetics::WardrobeCache const& cache, fs::path const& folder, std::string_view uuid);

// Applies the change to the cached record, drops queued changes of the same target and
// queues it last.
void record_change(cosmetics::WardrobeCache& cache, cosmetics::PendingChange const& change);

// The checked item: the cached file when it passes, else a download that passes
// (stored for next time). An unusable id or hash, or a download that fails the checks,
// is Unexpected 200.
cosmetics_service::CosmeticsResult<std::shared_ptr<cosmetic_items::ItemModel const>> fetch_item_file(
    std::string const& base, cosmetics::Entry const& entry, fs::path const& items_folder);

// Every catalogue entry without a theme that checks out; failures are left out.
ItemFiles load_item_files(std::string const& base, std::vector<cosmetics::Entry> const& entries, fs::path const& items_folder);

// The catalogue language key of the interface language: "fr_fr", "de_de" or "en_us".
std::string language_key();

// The equipped map with the tile under the pointer tried on, in slot key order.
std::vector<std::pair<std::string, std::string>> outfit_with_preview(
    std::map<std::string, std::string> const& equipped,
    std::optional<std::pair<std::string, std::optional<std::string>>> const& try_on);

// Changes the window makes while a task works on its copy of the cache. The task's
// save folds them into what it writes, and the window saves each one under the same
// lock, so the file never goes back to a record without a change already saved.
struct ChangesDuringTask {
    std::mutex mutex;
    std::vector<cosmetics::PendingChange> changes;
};
using SharedChanges = std::shared_ptr<ChangesDuringTask>;

// Saves the window's cache after a change; with a task running, the change joins
// `during` and the save holds its lock.
Result<void> save_change(cosmetics::WardrobeCache const& cache, cosmetics::PendingChange const& change,
                         SharedChanges const& during, fs::path const& folder, std::string_view uuid);

// What a task hands back to the window.
struct WardrobeTaskResult {
    std::string account;
    cosmetics::WardrobeCache cache;
    std::optional<cosmetics_service::CosmeticsError> error;
    ItemFiles item_files;
    cosmetics_service::SharedSession session;
};

// The worn items' checked files, in the outfit's order, for the 3-D view: items without
// a checked file and name tags are left out.
std::vector<std::shared_ptr<cosmetic_items::ItemModel const>> worn_item_files(
    std::vector<std::pair<std::string, std::string>> const& worn, ItemFiles const& files);

// The load task's network part: the catalogue and its item files (on a failed fetch, the
// cached catalogue's item files and the fetch's error), then sign-in when needed, the
// flush and the player's record.
cosmetics_service::CosmeticsResult<void> load_wardrobe_remote(std::string const& base,
                                                              cosmetics_service::CosmeticsAccount const& account,
                                                              cosmetics_service::JoinSession const& join,
                                                              fs::path const& items_folder, WardrobeTaskResult& result);

// Catalogue, item files, sign-in when needed, flush and the player's record; the
// cache file is saved at the end with the changes made meanwhile (a failure is
// printed on standard error).
WardrobeTaskResult load_task(std::string const& base, cosmetics_service::CosmeticsAccount const& account,
                     cosmetics::WardrobeCache cache, cosmetics_service::SharedSession session,
                     cosmetics_service::JoinSession const& join, fs::path const& folder,
                     SharedChanges const& during = nullptr);

// The flush of the queue with the session; the cache file is saved at the end, as
// the load's is.
WardrobeTaskResult sync_task(std::string const& base, std::string const& account, cosmetics::WardrobeCache cache,
                     cosmetics_service::SharedSession session, fs::path const& folder,
                     SharedChanges const& during = nullptr);

// Prints "Varneth: the outfit is not saved: {error}" on standard error.
void report_outfit_not_saved(std::string const& error);

}  // namespace varneth::wardrobe
