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
#include "window/wardrobe_page/viewer.hpp"

namespace varneth::launcher {
struct Launcher;
}

namespace varneth::wardrobe_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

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

std::shared_ptr<ui::ImageData const> item_mark(MarkCache& cache, std::string const& id, std::string const& hash,
                                               cosmetic_items::ItemModel const& item, float scale);
std::shared_ptr<ui::ImageData const> builtin_mark(MarkCache& cache, float scale);
// The name tag's texture, each texel 2 logical pixels square, at the window's scale.
std::shared_ptr<ui::ImageData const> name_tag_mark_image(cosmetic_items::ItemModel const& item, float scale);

// What the launcher keeps for the wardrobe.
struct WardrobeView {
    std::optional<WardrobeState> state;
    MarkCache marks;
    // Mojang's join for the sign-in; the account's own unless a test stands in.
    cosmetics_service::JoinSession join;
};

// The launcher's wardrobe record, made on first use.
WardrobeView& wardrobe_view(Launcher& launcher);

void open_wardrobe(Launcher& launcher, LauncherHandle const& handle);
void change_outfit(Launcher& launcher, LauncherHandle const& handle, cosmetics::PendingChange const& change);
void apply_wardrobe_result(Launcher& launcher, LauncherHandle const& handle, wardrobe::WardrobeTaskResult result,
                           std::optional<std::string> action_message);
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
