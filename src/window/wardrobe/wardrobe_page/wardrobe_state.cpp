/*
 * Keeps one account's outfit in step between memory, this computer's files and the cosmetics
 * service, and makes the skin and mark pictures shown with it. open_wardrobe builds view.state
 * from the saved cache and starts a load; change_outfit records and saves a change, then starts a
 * sync if the session is valid. Both tasks work on copies and end in apply_wardrobe_result, back
 * on the window's thread. While one runs, busy bars a second, task_queue holds the changes it
 * started with, and during_task is shared with it.
 */
#include "window/wardrobe/wardrobe_page/wardrobe_state.hpp"

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <cstdio>
#include <ctime>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "cosmetic_items/game_side.hpp"
#include "cosmetic_items/item_checks.hpp"
#include "services/account/accounts.hpp"
#include "services/account/operations.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/tasks.hpp"
#include "window/kit/glass_ui/pictures.hpp"
#include "window/kit/heads/heads.hpp"
#include "window/scenery/art/art.hpp"

namespace varneth::wardrobe_page {

namespace {

using Kind = cosmetics_service::CosmeticsError::Kind;

constexpr auto k_message_redraw = std::chrono::seconds(4);

void print_line(std::string_view lead, std::string const& error) {
    std::fputs(fmt::format("{}{}\n", lead, error).c_str(), stderr);
}

// The extras are read before they are written so that the other switches in them survive; only
// `mine` changes. A failed write is reported on stderr and the caller carries on.
void write_mine(bool visible) {
    auto folder = data_location::varneth_home();
    auto extras = cosmetic_items::read_cosmetics_extras(folder);
    extras.mine = visible;
    if (auto written = cosmetic_items::write_cosmetics_extras(extras, folder); !written) {
        print_line("Varneth: the cosmetics switches are not saved: ", written.error());
    }
}

// Runs `work` on a worker and `done` with its result on the window's thread, through
// the window's task queue. False when no task can start (no queue, no thread).
template <class Work, class Done>
bool start_task(WardrobeLink const& link, Work work, Done done) {
    ui::TaskQueue* tasks = link.page.tasks;
    if (tasks == nullptr) {
        return false;
    }
    try {
        // The detached thread keeps the raw queue pointer, so the queue has to outlive every
        // running task. `work` runs here, off the window's thread, and must use only what it
        // captured.
        std::thread([tasks, link, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<wardrobe::WardrobeTaskResult>(work());
            tasks->post([link, result, done = std::move(done)]() mutable {
                // The weak handle lets a waiting task refer to the view without keeping it alive.
                // `done` receives the result by move, so this closure is good for one run.
                best_effort(link.view.update([&](WardrobeView& view) { done(view, link, std::move(*result)); }));
            });
        }).detach();
        return true;
    } catch (std::system_error const&) {
        // std::thread's constructor throws this when the system cannot start a thread; the caller
        // then has to undo its busy flag.
        return false;
    }
}

// Falls back to the raw id when there is no catalogue yet or the catalogue does not list the item,
// so a message always has something to show.
std::string item_name(cosmetics::WardrobeCache const& cache, std::string const& id) {
    if (cache.catalogue) {
        for (auto const& entry : cache.catalogue->items) {
            if (entry.id == id) return cosmetics::localized_item_name(entry, wardrobe::language_key());
        }
    }
    return id;
}

// Joins the service address without its scheme, the cause and the local time to the minute. An
// Unexpected error with status 503 shows just "503" as its cause; other kinds show their own text.
std::string detail_line(cosmetics_service::CosmeticsError const& error) {
    std::string detail = error.kind == Kind::Unexpected ? std::to_string(error.status)
                                                        : cosmetics_service::cosmetics_error_text(error);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's buffer, whereas std::localtime shares one static buffer
    // between threads, and workers may be running now.
    localtime_r(&now, &local);
    std::string base = cosmetics_service::cosmetics_base_url();
    return fmt::format("{} \u00b7 {} \u00b7 {:%Y-%m-%d %H:%M}", cosmetics_service::url_without_scheme(base), detail, local);
}

// Call it only when not busy and after the change is in state.cache, because the task gets a copy
// of the cache as it stands here.
void start_sync(WardrobeLink const& link, WardrobeState& state, std::string message) {
    state.busy = true;
    // This snapshot must match the cache copied for the task: apply_wardrobe_result treats pending
    // changes absent from it as made later.
    state.task_queue = state.cache.pending;
    state.during_task = std::make_shared<wardrobe::ChangesDuringTask>();
    bool started = start_task(
        link,
        [base = cosmetics_service::cosmetics_base_url(), account = state.account, cache = state.cache, session = state.session,
         during = state.during_task] {
            return wardrobe::sync_task(base, account, cache, session, wardrobe::wardrobe_folder(), during);
        },
        [message](WardrobeView& view, WardrobeLink const& link, wardrobe::WardrobeTaskResult result) {
            if (apply_wardrobe_result(view, std::move(result), message)) link.page.redraw();
            // The action message shows for four seconds; one more frame then takes it away,
            // while the window is still there.
            if (auto* tasks = link.page.tasks) {
                tasks->post_after(k_message_redraw, [view = link.view, redraw = link.page.redraw] {
                    if (view.upgrade()) redraw();
                });
            }
        });
    // With no task there is no result to clear the flag. Left set, it would stop change_outfit
    // from syncing and open_wardrobe from reloading this account.
    if (!started) state.busy = false;
}

}  // namespace

void open_wardrobe(WardrobeView& view, account::records::Accounts const& accounts,
                   std::optional<std::filesystem::path> const& folder, WardrobeLink const& link) {
    auto account = account::find_account(accounts);
    if (!account) {
        view.state.reset();
        return;
    }
    // A task for this account is still running. Rebuilding the state now would lose the task_queue
    // and during_task that its result has to be matched against.
    if (view.state && view.state->account == account->uuid && view.state->busy) {
        return;
    }
    std::optional<WardrobeState> old = std::exchange(view.state, std::nullopt);
    // Selection, session, item files and viewer carry over only when the same account is opened
    // again; another account starts without them.
    if (old && old->account != account->uuid) old.reset();
    WardrobeState state;
    state.cache = wardrobe::load_wardrobe_cache(wardrobe::wardrobe_folder(), account->uuid);
    state.account = account->uuid;
    state.skin = load_preview_skin(*account, folder);
    view.switches = cosmetic_items::read_cosmetics_extras(data_location::varneth_home());
    if (old) {
        state.selected_slot = old->selected_slot;
        state.session = old->session;
        state.item_files = std::move(old->item_files);
        state.viewer = old->viewer;
    }
    state.busy = true;
    state.task_queue = state.cache.pending;
    state.during_task = std::make_shared<wardrobe::ChangesDuringTask>();
    view.state = std::move(state);
    // A refusal is only printed; the load is still started.
    if (auto refusal = cosmetics_service::cosmetics_api_refusal()) print_line("", *refusal);
    bool started = start_task(
        link,
        [base = cosmetics_service::cosmetics_base_url(), who = cosmetics_service::CosmeticsAccount{account->uuid, account->name},
         cache = view.state->cache, session = view.state->session, join = view.join, during = view.state->during_task] {
            return wardrobe::load_task(base, who, cache, session, join, wardrobe::wardrobe_folder(), during);
        },
        [account = *account, folder](WardrobeView& view, WardrobeLink const& link, wardrobe::WardrobeTaskResult result) {
            // The skin is read again after the exchange: the account side may have
            // fetched it meanwhile.
            PreviewSkin skin = load_preview_skin(account, folder);
            auto& target = view.state;
            // Another account may have been opened while the load ran; its skin must not be
            // replaced by this one's.
            if (target && target->account == result.account) {
                // Pixels are compared, not pointers, since each load decodes a new Texture. Two
                // missing pictures with equal arms also count as the same, and an unchanged skin
                // keeps its existing object.
                bool same = skin.arms == target->skin.arms &&
                            ((!skin.picture && !target->skin.picture) ||
                             (skin.picture && target->skin.picture && skin.picture->rgba == target->skin.picture->rgba));
                if (!same) target->skin = std::move(skin);
            }
            if (apply_wardrobe_result(view, std::move(result), std::nullopt)) link.page.redraw();
        });
    if (!started) view.state->busy = false;
}

// The order matters: the change goes into the cache, then to disk, and only then to the service,
// so a failed or impossible sync does not lose it from memory. An Equip without an item means the
// item is taken off.
void change_outfit(WardrobeView& view, WardrobeLink const& link, cosmetics::PendingChange const& change) {
    if (!view.state) return;
    WardrobeState& state = *view.state;
    std::string message;
    if (auto const* visible = std::get_if<cosmetics::Visible>(&change)) {
        message = i18n::tr(visible->visible ? "Other players see your cosmetics again." : "Other players see you without your cosmetics.");
        // The local switch follows at once, without waiting for the service; sync_game_files
        // leaves it alone while the Visible change is pending.
        write_mine(visible->visible);
    } else if (auto const& item = std::get<cosmetics::Equip>(change).item) {
        message = i18n::tr_with("Equipped {name}. Others see it the next time they meet you.", {{"name", item_name(state.cache, *item)}});
    } else {
        message = i18n::tr("Taken off. Others see it the next time they meet you.");
    }
    wardrobe::record_change(state.cache, change);
    // A running task holds the same during_task, so it is handed over only while busy; otherwise
    // the save gets null.
    if (auto saved = wardrobe::save_change(state.cache, change, state.busy ? state.during_task : nullptr,
                                           wardrobe::wardrobe_folder(), state.account);
        !saved) {
        wardrobe::report_outfit_not_saved(saved.error());
    }
    if (state.session && cosmetics_service::session_still_valid(*state.session)) {
        // While busy no second task starts. The change stays in pending, where
        // apply_wardrobe_result finds it and queues it again on the new cache.
        if (!state.busy) start_sync(link, state, message);
        return;
    }
    // Reached with no session or an expired one, so nothing is sent. steady_clock is unaffected by
    // changes to the system time, which keeps the message's age reliable.
    state.action_message = std::pair{std::string(i18n::tr("Saved on this computer. It syncs when you're back online.")),
                                     std::chrono::steady_clock::now()};
}

bool apply_wardrobe_result(WardrobeView& view, wardrobe::WardrobeTaskResult result, std::optional<std::string> action_message) {
    if (!view.state || view.state->account != result.account) return false;
    WardrobeState& state = *view.state;
    state.busy = false;
    // An empty set means the task brought no files, so those already held stay in use.
    if (!result.item_files.empty()) state.item_files = std::move(result.item_files);
    state.session = result.session;
    // Changes recorded while the task ran are not in its copy: they stay queued on top
    // of what the task brought back, applied to its record, and saved.
    std::vector<cosmetics::PendingChange> later;
    // Has to run before task_queue is cleared and the cache replaced. If the task started with [A]
    // and pending is now [A, B], only B goes into `later` and is recorded on the returned cache.
    for (auto const& change : state.cache.pending) {
        if (std::find(state.task_queue.begin(), state.task_queue.end(), change) == state.task_queue.end()) later.push_back(change);
    }
    state.task_queue.clear();
    state.during_task.reset();
    state.cache = std::move(result.cache);
    for (auto const& change : later) wardrobe::record_change(state.cache, change);
    if (!later.empty()) {
        if (auto saved = wardrobe::save_wardrobe_cache(state.cache, wardrobe::wardrobe_folder(), state.account); !saved) {
            wardrobe::report_outfit_not_saved(saved.error());
        }
    }
    if (!result.error) {
        // Runs after the later changes are recorded, so a visibility change among them still holds
        // back the files.
        sync_game_files(state.account, state.cache);
        state.status = WardrobeStatus::Synced;
        state.status_text.clear();
    } else if (result.error->kind == Kind::Unreachable) {
        state.status = WardrobeStatus::Offline;
    } else if (result.error->kind == Kind::SignInFailed) {
        state.status = WardrobeStatus::Message;
        state.status_text = i18n::tr(result.error->text);
    } else {
        state.status = WardrobeStatus::Failed;
        state.status_text = detail_line(*result.error);
    }
    auto now = std::chrono::steady_clock::now();
    if (action_message) {
        // Any error replaces the caller's success message, whatever its kind; without a message
        // from the caller, as after a load, the old one is cleared.
        state.action_message = std::pair{result.error ? std::string(i18n::tr("Couldn't sync your outfit. It'll try again when you're online."))
                                                      : *action_message,
                                         now};
    } else {
        state.action_message.reset();
    }
    return true;
}

void sync_game_files(std::string const& uuid, cosmetics::WardrobeCache const& cache) {
    if (!cache.me) return;
    // If the player has just hidden their cosmetics, the service's record may still say visible;
    // writing it now would flip the switch back.
    bool visible_queued = std::any_of(cache.pending.begin(), cache.pending.end(),
                                      [](auto const& change) { return std::holds_alternative<cosmetics::Visible>(change); });
    if (visible_queued) return;
    auto folder = data_location::varneth_home();
    if (auto written = cosmetic_items::write_cosmetics_visible(folder, uuid, cache.me->visible); !written) {
        print_line("Varneth: the cosmetics confirmation is not saved: ", written.error());
    }
    // Rewrites the extras only when the switch really differs from the service's record.
    if (cosmetic_items::read_cosmetics_extras(folder).mine != cache.me->visible) write_mine(cache.me->visible);
}

std::shared_ptr<cosmetic_items::Texture const> decode_skin_image(std::string_view bytes) {
    auto texture = cosmetic_items::decode_texture_png(bytes);
    // Other sizes, such as 64 x 32, give null, which makes load_preview_skin try its next source.
    if (!texture || texture->width != 64 || texture->height != 64) return nullptr;
    return std::make_shared<cosmetic_items::Texture const>(std::move(*texture));
}

Result<std::string> read_skin_cache_file(std::string_view skin_address, std::filesystem::path const& folder) {
    // Hashing turns an address with slashes into a flat file name: 40 hex digits plus ".png".
    auto name = base::digest_hex(base::DigestKind::Sha1, skin_address) + ".png";
    return base::read_whole_file(folder / name, 1u << 20);
}

// Any missing, unreadable or wrongly sized picture falls through to the next source. Arms are
// taken from the same source as the picture, so the two match; an arm name other than "slim" means
// Classic.
PreviewSkin load_preview_skin(account::records::Account const& account, std::optional<std::filesystem::path> const& game_folder) {
    if (account.skin) {
        if (auto bytes = read_skin_cache_file(account.skin->first, data_location::launcher_home() / "profile-heads")) {
            if (auto picture = decode_skin_image(*bytes)) {
                return {picture, account.skin->second == "slim" ? ArmModel::Slim : ArmModel::Classic};
            }
        }
    }
    if (game_folder) {
        if (auto skin = heads::default_skin(*game_folder, account.uuid)) {
            if (auto bytes = base::read_whole_file(skin->file, 1u << 20)) {
                if (auto picture = decode_skin_image(*bytes)) return {picture, skin->slim ? ArmModel::Slim : ArmModel::Classic};
            }
        }
    }
    return {};
}

std::shared_ptr<cosmetic_items::Texture const> placeholder_skin() {
    // Built on the first call and shared afterwards; C++ makes this initialisation happen once
    // even if threads race.
    static auto const s_skin = [] {
        auto image = glass_ui::placeholder_skin();
        return std::make_shared<cosmetic_items::Texture const>(cosmetic_items::Texture{image->width, image->height, image->rgba});
    }();
    return s_skin;
}

namespace {

// Moves every picture to the retired list when the scale changed.
void follow_scale(MarkCache& cache, float scale) {
    if (cache.scale == scale) return;
    cache.scale = scale;
    // The pointers are moved out, so the entries must be cleared next, or cached_mark would find
    // null pictures under their keys.
    for (auto& [key, picture] : cache.entries) cache.retired.push_back(std::move(picture));
    cache.entries.clear();
}

// The scale is settled before the lookup, so a hit is never a picture drawn for another scale.
// `draw` runs only on a miss.
template <class Draw>
std::shared_ptr<ui::ImageData const> cached_mark(MarkCache& cache, std::pair<std::string, std::string> key, float scale, Draw draw) {
    follow_scale(cache, scale);
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    auto picture = draw();
    cache.entries[std::move(key)] = picture;
    return picture;
}

}  // namespace

std::shared_ptr<ui::ImageData const> item_mark(MarkCache& cache, std::string const& id, std::string const& hash,
                                               cosmetic_items::ItemModel const& item, float scale) {
    // The hash is part of the key, so an item whose texture changes under the same id is drawn
    // anew.
    return cached_mark(cache, {id, hash}, scale, [&] { return name_tag_mark_image(item, scale); });
}

std::shared_ptr<ui::ImageData const> name_tag_mark_image(cosmetic_items::ItemModel const& item, float scale) {
    auto const& texture = item.texture;
    // Rounds down to whole four-byte RGBA pixels: 1030 bytes become 1028, leaving out a partial
    // pixel at the end.
    std::size_t whole = texture.rgba.size() / 4 * 4;
    return scenery::art::sprite_image(std::span(texture.rgba.data(), whole), texture.width, texture.height, 2, scale);
}

std::shared_ptr<ui::ImageData const> builtin_mark(MarkCache& cache, float scale) {
    return cached_mark(cache, {"varneth", "mark"}, scale, [&] {
        std::vector<std::uint8_t> pixels(8 * 8 * 4, 0);
        auto set = [&](int row, int column, std::array<std::uint8_t, 4> rgba) {
            // Four bytes per pixel, row by row: row 4, column 2 starts at (4 * 8 + 2) * 4 = 136.
            std::copy(rgba.begin(), rgba.end(), pixels.begin() + (row * 8 + column) * 4);
        };
        // Two white posts in columns 2 and 5 cross a full-width violet bar in row 4; below it they
        // continue at alpha 102 of 255, or 40%. Pixels not set stay transparent, including rows 0
        // and 7.
        for (int row = 1; row <= 3; ++row) for (int column : {2, 5}) set(row, column, {255, 255, 255, 255});
        for (int column = 0; column < 8; ++column) set(4, column, {169, 143, 255, 255});
        for (int row = 5; row <= 6; ++row) for (int column : {2, 5}) set(row, column, {255, 255, 255, 102});
        return scenery::art::sprite_image(pixels, 8, 8, 2, scale);
    });
}

}  // namespace varneth::wardrobe_page
