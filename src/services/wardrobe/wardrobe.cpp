/*
 * Keeps an account's wardrobe record and the item files on disk, and runs the work that brings
 * them up to date with the cosmetics service. load_task and sync_task each take over a cache, work
 * on it, save it and return it in a WardrobeTaskResult; a failure goes into `error` and the save
 * still takes place. While a task runs, save_change logs new changes in the shared list, and the
 * task's save replays them on its own record. One mutex covers both the list and the file writes
 * that go with it.
 */
#include "services/wardrobe/wardrobe.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "base/files.hpp"
#include "cosmetic_items/item_checks.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"

namespace varneth::wardrobe {

namespace {

using cosmetics_service::CosmeticsError;
using Kind = CosmeticsError::Kind;

// The uuid names the cache file: any other character could name a file outside the folder.
bool safe_uuid(std::string_view uuid) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    return !uuid.empty() && uuid.size() <= 64 && std::all_of(uuid.begin(), uuid.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// Null means the bytes are not a valid item. Cached and downloaded files both pass through here,
// so a damaged cache file is not used.
std::shared_ptr<cosmetic_items::ItemModel const> checked(std::string_view bytes) {
    auto model = cosmetic_items::validate_item(bytes);
    if (!model) {
        return nullptr;
    }
    return std::make_shared<cosmetic_items::ItemModel const>(std::move(*model));
}

}  // namespace

fs::path wardrobe_folder() { return data_location::launcher_home() / "wardrobe"; }

// Unlike an account id, this allows no hyphen: the item file's name joins id and hash with one, so
// two different pairs can't produce the same name.
bool safe_item_name(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// An unusable id, a missing or too large file and text that doesn't parse all give an empty cache,
// so the caller can't tell them from a first start.
cosmetics::WardrobeCache load_wardrobe_cache(fs::path const& folder, std::string_view uuid) {
    if (!safe_uuid(uuid)) {
        return {};
    }
    auto text = base::read_whole_file(folder / (std::string(uuid) + ".json"), base::k_record_file_limit);
    if (!text) {
        return {};
    }
    auto cache = cosmetics::read_wardrobe_cache(*text);
    return cache ? std::move(*cache) : cosmetics::WardrobeCache{};
}

// Here a bad id is an error, not an empty result, because the caller must learn that nothing was
// written.
Result<void> save_wardrobe_cache(cosmetics::WardrobeCache const& cache, fs::path const& folder, std::string_view uuid) {
    if (!safe_uuid(uuid)) {
        return fail("the account id {} can't name a file", uuid);
    }
    TRY(base::create_folders(folder));
    return base::write_file_atomic(folder / (std::string(uuid) + ".json"), cosmetics::write_wardrobe_cache(cache));
}

// Applies the change to the account's state when there is one, and queues it for the service in
// either case. An older queued change to the same target is dropped first, so the queue holds the
// latest wish for it, at the back.
void record_change(cosmetics::WardrobeCache& cache, cosmetics::PendingChange const& change) {
    if (cache.me) {
        cosmetics::apply_pending_change(*cache.me, change);
    }
    std::erase_if(cache.pending, [&](cosmetics::PendingChange const& queued) { return cosmetics::same_target(queued, change); });
    cache.pending.push_back(change);
}

// Saves `cache` as it stands; the change itself is only logged for a running task, so the caller
// must already have recorded it in the cache. A null `during` means there is no task to tell.
Result<void> save_change(cosmetics::WardrobeCache const& cache, cosmetics::PendingChange const& change,
                         SharedChanges const& during, fs::path const& folder, std::string_view uuid) {
    if (!during) {
        return save_wardrobe_cache(cache, folder, uuid);
    }
    // Held through the save as well, so a task can't write its record between the logging of the
    // change and this write.
    std::lock_guard lock(during->mutex);
    during->changes.push_back(change);
    return save_wardrobe_cache(cache, folder, uuid);
}

namespace {

// The task's record with the window's later changes on top, as the window itself
// will hold it once the result is in.
void save_task_cache(cosmetics::WardrobeCache const& cache, SharedChanges const& during, fs::path const& folder,
                     std::string_view uuid) {
    Result<void> saved;
    if (!during) {
        saved = save_wardrobe_cache(cache, folder, uuid);
    } else {
        std::lock_guard lock(during->mutex);
        if (during->changes.empty()) {
            saved = save_wardrobe_cache(cache, folder, uuid);
        } else {
            // The replay works on a copy, so the cache in the task's result stays without these
            // changes. They are applied in the order they were logged, so the last change to a
            // target wins.
            auto merged = cache;
            for (auto const& change : during->changes) record_change(merged, change);
            saved = save_wardrobe_cache(merged, folder, uuid);
        }
    }
    // The task has no caller to hand this error to, so it goes to stderr and the result is
    // returned as usual.
    if (!saved) {
        report_outfit_not_saved(saved.error());
    }
}

}  // namespace

// Serves an item from the disk cache when the file there passes the check, else downloads, checks
// and stores it. The hash is part of the file name, so an entry with a new hash misses the old
// file and is fetched anew.
cosmetics_service::CosmeticsResult<std::shared_ptr<cosmetic_items::ItemModel const>> fetch_item_file(
    std::string const& base, cosmetics::Entry const& entry, fs::path const& items_folder) {
    // Both parts come from the catalogue and end up in a path, so they are checked before the path
    // is built.
    if (!safe_item_name(entry.id) || !safe_item_name(entry.hash)) {
        return tl::unexpected(CosmeticsError{Kind::Unexpected, {}, 200});
    }
    auto path = items_folder / fmt::format("{}-{}.json", entry.id, entry.hash);
    // Reads at most 1 MiB (1 << 20 bytes); a file that is missing, larger or invalid falls through
    // to the download.
    if (auto cached = base::read_whole_file(path, 1u << 20)) {
        if (auto model = checked(*cached)) {
            return model;
        }
    }
    auto bytes = TRY(cosmetics_service::fetch_item_file(base, entry));
    auto model = checked(bytes);
    // Checked before the write, so an invalid download never reaches the cache folder.
    if (!model) {
        return tl::unexpected(CosmeticsError{Kind::Unexpected, {}, 200});
    }
    // The cache only saves a download next time; a file that can't be written is
    // simply fetched again.
    if (base::create_folders(items_folder)) {
        best_effort(base::write_file_atomic(path, bytes));
    }
    return model;
}

// An item that can't be fetched is left out and the others still load, so users of the map must
// expect missing ids. Theme entries are skipped.
ItemFiles load_item_files(std::string const& base, std::vector<cosmetics::Entry> const& entries, fs::path const& items_folder) {
    ItemFiles files;
    for (auto const& entry : entries) {
        if (entry.theme) {
            continue;
        }
        if (auto model = fetch_item_file(base, entry, items_folder)) {
            files[entry.id] = std::move(*model);
        }
    }
    return files;
}

// Languages other than French and German fall back to English.
std::string language_key() {
    std::string_view code = i18n::language_locale_code(i18n::current_language());
    if (code == "fr") return "fr_fr";
    if (code == "de") return "de_de";
    return "en_us";
}

// Lays the tried-on item over a copy of the outfit, so `equipped` stays as it is. A try-on with an
// id replaces or fills its slot, one without an id empties the slot, and no try-on leaves the
// outfit alone. The pairs come out sorted by slot, as the map orders them.
std::vector<std::pair<std::string, std::string>> outfit_with_preview(
    std::map<std::string, std::string> const& equipped,
    std::optional<std::pair<std::string, std::optional<std::string>>> const& try_on) {
    auto outfit = equipped;
    if (try_on) {
        if (try_on->second) {
            outfit[try_on->first] = *try_on->second;
        } else {
            outfit.erase(try_on->first);
        }
    }
    return {outfit.begin(), outfit.end()};
}

void report_outfit_not_saved(std::string const& error) {
    std::fputs(fmt::format("Varneth: the outfit is not saved: {}\n", error).c_str(), stderr);
}

// Writes into `result` step by step, so what was loaded before a failure stays there for the
// caller. Without a catalogue it returns that error and does not try to sign in.
cosmetics_service::CosmeticsResult<void> load_wardrobe_remote(std::string const& base,
                                                              cosmetics_service::CosmeticsAccount const& account,
                                                              cosmetics_service::JoinSession const& join,
                                                              fs::path const& items_folder, WardrobeTaskResult& result) {
    auto catalogue = cosmetics_service::fetch_catalogue(base);
    if (!catalogue) {
        // Offline the wardrobe still shows what the cached catalogue's items look like.
        if (result.cache.catalogue) {
            result.item_files = load_item_files(base, result.cache.catalogue->items, items_folder);
        }
        return tl::unexpected(catalogue.error());
    }
    // Must come before the next line, which moves the catalogue away.
    result.item_files = load_item_files(base, catalogue->items, items_folder);
    result.cache.catalogue = std::move(*catalogue);
    return cosmetics_service::sign_in_and_sync(base, account, result.session, result.cache, join);
}

// Keeps the order of `worn` and skips ids whose file was not loaded.
std::vector<std::shared_ptr<cosmetic_items::ItemModel const>> worn_item_files(
    std::vector<std::pair<std::string, std::string>> const& worn, ItemFiles const& files) {
    std::vector<std::shared_ptr<cosmetic_items::ItemModel const>> items;
    for (auto const& [slot, id] : worn) {
        auto found = files.find(id);
        // A name tag is drawn beside the player's name, never on the model.
        if (found == files.end() || found->second->slot == cosmetic_items::Slot::NameTag) continue;
        items.push_back(found->second);
    }
    return items;
}

// Starts from the given cache, so after a failure the result still holds the earlier record
// together with the error.
WardrobeTaskResult load_task(std::string const& base, cosmetics_service::CosmeticsAccount const& account,
                     cosmetics::WardrobeCache cache, cosmetics_service::SharedSession session,
                     cosmetics_service::JoinSession const& join, fs::path const& folder,
                     SharedChanges const& during) {
    WardrobeTaskResult result{account.uuid, std::move(cache), std::nullopt, {}, std::move(session)};
    auto items_folder = folder / "items";
    auto remote = [&] { return load_wardrobe_remote(base, account, join, items_folder, result); };
    try {
        if (auto done = remote(); !done) {
            result.error = done.error();
        }
    } catch (std::exception const&) {
        result.error = CosmeticsError{Kind::Unexpected, {}, 200};
    }
    // Runs after a failure too, since the record may hold a new catalogue even when signing in
    // failed.
    save_task_cache(result.cache, during, folder, account.uuid);
    return result;
}

// Sends the queued changes with a session that already exists; unlike load_task it neither signs
// in nor fetches the catalogue.
WardrobeTaskResult sync_task(std::string const& base, std::string const& account, cosmetics::WardrobeCache cache,
                     cosmetics_service::SharedSession session, fs::path const& folder,
                     SharedChanges const& during) {
    WardrobeTaskResult result{account, std::move(cache), std::nullopt, {}, std::move(session)};
    try {
        // The session must be tested first, because the flush dereferences it. A null one is
        // reported as ended and the queue stays as it was.
        if (!result.session) {
            result.error = CosmeticsError{Kind::SessionEnded, {}, 0};
        } else if (auto flushed = cosmetics_service::flush_pending(base, *result.session, result.cache); !flushed) {
            result.error = flushed.error();
        }
    } catch (std::exception const&) {
        result.error = CosmeticsError{Kind::Unexpected, {}, 200};
    }
    // Saved whether or not the flush worked, so changes still in the queue are on disk for a later
    // try.
    save_task_cache(result.cache, during, folder, account);
    return result;
}

}  // namespace varneth::wardrobe
