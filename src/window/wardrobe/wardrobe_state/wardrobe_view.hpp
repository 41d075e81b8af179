// The wardrobe's state in the window (page 4), as the `Launcher` holds it (`wardrobe`,
// one entity): the record of the selected account that the page draws and its actions
// change (`wardrobe_state.hpp`), the name chip's pictures and the service's sign-in.
// Thread rule: the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cosmetic_items/game_side.hpp"
#include "services/cosmetics/cosmetics_records.hpp"
#include "services/cosmetics_service/cosmetics_client.hpp"
#include "services/wardrobe/wardrobe.hpp"
#include "ui/display_list.hpp"
#include "window/wardrobe/wardrobe_state/viewer.hpp"

namespace varneth::wardrobe_page {

enum class WardrobeStatus : std::uint8_t { Loading = 0, Synced = 1, Offline = 2, Failed = 3, Message = 4 };
enum class ArmModel : std::uint8_t { None, Classic, Slim };

struct PreviewSkin {
    std::shared_ptr<cosmetic_items::Texture const> picture;
    ArmModel arms = ArmModel::None;
};

// The tile under the pointer: a slot with an item to try on, or shown empty.
using TryOn = std::pair<std::string, std::optional<std::string>>;

struct WardrobeState {
    cosmetics::WardrobeCache cache;
    WardrobeStatus status = WardrobeStatus::Loading;
    // The detail line of Failed, the service's text of Message.
    std::string status_text;
    std::string account;
    std::optional<ViewerOutfit> last_outfit;
    std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> action_message;
    std::optional<TryOn> try_on_preview;
    PreviewSkin skin;
    wardrobe::ItemFiles item_files;
    std::string selected_slot = "head";
    cosmetics_service::SharedSession session;
    bool busy = false;
    // The queue as the running task took it, so that its result keeps what came after.
    std::vector<cosmetics::PendingChange> task_queue;
    // Changes made while that task runs, folded into the file it writes.
    wardrobe::SharedChanges during_task;
    std::shared_ptr<Viewer> viewer;
    bool viewer_dragging = false;
};

// The name chip's pictures by (name, version), drawn again when the window scale
// changes; replaced pictures leave through `retired`.
struct MarkCache {
    std::vector<std::shared_ptr<ui::ImageData const>> retired;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<ui::ImageData const>> entries;
    float scale = 0;
};

// The join of Mojang's session server through the account's own sign-in.
Result<void> account_join(std::string const& uuid, std::string const& server_id);

// What the launcher keeps for the wardrobe.
struct WardrobeView {
    std::optional<WardrobeState> state;
    // A cache of pictures only, so the page may fill it as it draws.
    mutable MarkCache marks;
    // Mojang's join for the sign-in; the account's own unless a test stands in.
    cosmetics_service::JoinSession join = account_join;
    // Set by every switch to the wardrobe, so that each visit reloads it.
    bool wardrobe_reload = false;
    // The cosmetics switches of Varneth's extras file as last read: when the wardrobe
    // opens, after a switch's own write, and whenever another program changes the file
    // (the window's watch of its records).
    cosmetic_items::CosmeticsExtras switches;
};

}  // namespace varneth::wardrobe_page
