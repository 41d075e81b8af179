// The wardrobe's state in the window (page 4): the record of the selected account that
// the page draws and the actions change, the picture cache of the name chip, and the
// actions themselves: opening the wardrobe, one change of the outfit, and folding a
// finished load or sync into the state. The page (wardrobe_page.hpp) only draws.
//
// A task works on copies; changes recorded while it runs stay queued, applied and saved
// when its result is applied, and a result for another account than the state's is
// dropped. The service session lives in memory only.
// Thread rule: the window's thread; tasks run on workers and hand their results back
// through the launcher's task queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/account/records/account_records.hpp"
#include "services/cosmetics/cosmetics_records.hpp"
#include "services/cosmetics_service/cosmetics_client.hpp"
#include "services/wardrobe/wardrobe.hpp"
#include "ui/entity.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/wardrobe/wardrobe_state/wardrobe_view.hpp"


namespace varneth::wardrobe_page {

// What the wardrobe is lent of the window: its own entity's weak handle, the page
// context (the task queue its tasks answer through, the redraw), and what the page asks
// of the window: the wardrobe opened again for the selected account, and Settings shown
// with the Microsoft sign-in.
struct WardrobeLink {
    ui::WeakEntity<WardrobeView> view;
    launcher::PageContext page;
    std::function<void()> reopen = [] {};
    std::function<void()> sign_in = [] {};
};

std::shared_ptr<ui::ImageData const> item_mark(MarkCache& cache, std::string const& id, std::string const& hash,
                                               cosmetic_items::ItemModel const& item, float scale);
std::shared_ptr<ui::ImageData const> builtin_mark(MarkCache& cache, float scale);
// The name tag's texture, each texel 2 logical pixels square, at the window's scale.
std::shared_ptr<ui::ImageData const> name_tag_mark_image(cosmetic_items::ItemModel const& item, float scale);

// Opens the wardrobe for the selected account: its record from this computer at once,
// then the service's on a worker.
void open_wardrobe(WardrobeView& view, account::records::Accounts const& accounts,
                   std::optional<std::filesystem::path> const& skins_folder, WardrobeLink const& link);
void change_outfit(WardrobeView& view, WardrobeLink const& link, cosmetics::PendingChange const& change);
// A finished load or sync folded into the state; false (nothing changed) for another
// account's, or once the state has gone.
bool apply_wardrobe_result(WardrobeView& view, wardrobe::WardrobeTaskResult result, std::optional<std::string> action_message);
// The game's confirmation and switch files in line with the record the service holds,
// unless a visibility change still waits to be sent.
void sync_game_files(std::string const& uuid, cosmetics::WardrobeCache const& cache);

// The bytes of a skin address's cached picture in `folder`, named by the address's
// SHA-1 (at most 1 MiB).
Result<std::string> read_skin_cache_file(std::string_view skin_address, std::filesystem::path const& folder);
// The account's cached skin picture (64 x 64 PNG only), else its default skin in the
// game folder, else none.
PreviewSkin load_preview_skin(account::records::Account const& account, std::optional<std::filesystem::path> const& game_folder);
std::shared_ptr<cosmetic_items::Texture const> decode_skin_image(std::string_view bytes);
std::shared_ptr<cosmetic_items::Texture const> placeholder_skin();

}  // namespace varneth::wardrobe_page
