// An instance's own picture: a file chosen in the desktop's chooser, read and shrunk
// on a worker, and `icon.png` written or moved to the trash by Save; the game's
// textures and the built-in marks drawn as icons, and the marks offered as pictures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <system_error>
#include <unistd.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/mods/mod_images/mod_images.hpp"
#include "services/desktop/trash.hpp"
#include "services/i18n/i18n.hpp"
#include "game/versions/prepared_data.hpp"
#include "ui/image/picture.hpp"
#include "window/scenery/art/art.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instances_page {

namespace {

namespace fs = std::filesystem;
namespace form_ns = instance_form;

// A chosen file is read whole only below this size.
constexpr std::uintmax_t k_chosen_file_limit = 64ull << 20;
// What Save stores: the picture shrunk to fit this square.
constexpr std::uint32_t k_stored_side = 128;
// An instance's own icon.png is read only below this size.
constexpr std::size_t k_own_picture_limit = 4u << 20;
// A picture drawn as an icon is refused past this side before its pixels are made.
constexpr std::uint32_t k_icon_side_limit = 4096;
// ... and past this much decoded memory, whatever its sides.
constexpr std::uint64_t k_icon_memory_limit = 64ull << 20;
// A game texture wider or taller than this is refused before its pixels are made.
constexpr std::uint32_t k_chosen_side_limit = 8192;

}  // namespace

Result<ChosenPicture> read_chosen_picture(fs::path const& path) {
    // Every refusal is a sentence of the player's language; the system's own account of
    // a file it can't read goes to standard error.
    std::string unreadable = i18n::tr_with("{path}: too big, or unreadable", {{"path", path.string()}});
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error) {
        std::fprintf(stderr, "Varneth: %s: %s\n", path.string().c_str(), error.message().c_str());
        return fail(unreadable);
    }
    if (size > k_chosen_file_limit) return fail(unreadable);
    auto bytes = base::read_whole_file(path, k_chosen_file_limit);
    if (!bytes) return fail(unreadable);
    auto png = TRY(mod_images::icon_from_picture_file(
        std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size())));
    // The preview is the stored picture itself, so the dialog shows what Save writes.
    auto decoded = ui::image::decode({reinterpret_cast<std::uint8_t const*>(png.data()), png.size()},
                                     ui::next_image_id(), ui::image::DecodeLimits{k_stored_side});
    if (!decoded) return fail(std::string(i18n::tr("Not a picture")));
    auto preview = std::make_shared<ui::ImageData>(std::move(*decoded));
    return ChosenPicture{std::make_shared<std::vector<std::uint8_t> const>(png.begin(), png.end()), std::move(preview)};
}

namespace {

// A chosen picture read: it becomes the form's new picture, or its error sentence. A
// dialog closed meanwhile takes nothing.
void store_chosen_picture(form_ns::FormEntity& open, Result<ChosenPicture> const& read) {
    if (!open.read()) return;
    open.update([&](std::optional<form_ns::InstanceForm>& form) {
        if (!read) {
            form->show_error(read.error());
        } else {
            form->picture = instance_form::picture::New{read->png, read->preview};
            form->logo.reset();
            form->error.reset();
        }
    });
}

// The form's failure to use a picture, while a form is open.
void show_picture_error(form_ns::FormEntity& open, std::string sentence, std::string const& message) {
    open.update([&](std::optional<instance_form::InstanceForm>& form) {
        if (form) form->show_error(std::move(sentence), message);
    });
}

}  // namespace

void choose_picture(form_ns::FormEntity& form, launcher::PageContext const& page) {
    if (!page.ops || !form.read()) return;
    page.ops->choose_paths(
        ui::PathChoice{std::string(i18n::tr("Choose")), false, false},
        [page, weak = form.downgrade()](Result<std::vector<fs::path>> answer) {
            auto const& sender = page.aux;
            if (!answer) {
                sender.send(launcher::WindowTask{[page, weak, message = answer.error()](launcher::Launcher&) {
                    launcher::show_chooser_failure(page, message);
                    if (auto open = weak.upgrade()) {
                        show_picture_error(*open, std::string(i18n::tr("Couldn't open the file chooser.")), message);
                    }
                }});
                return;
            }
            if (answer->empty()) return;
            auto path = answer->front();
            auto started = launcher::spawn_detached([sender, redraw = page.redraw, weak, path] {
                auto read = read_chosen_picture(path);
                sender.send(launcher::WindowTask{[redraw, weak, read = std::move(read)](launcher::Launcher&) {
                    if (auto open = weak.upgrade()) store_chosen_picture(*open, read);
                    redraw();
                }});
            });
            if (!started) {
                sender.send(launcher::WindowTask{[weak, message = started.error()](launcher::Launcher&) {
                    if (auto open = weak.upgrade()) show_picture_error(*open, std::string(i18n::tr("Couldn't use this picture.")), message);
                }});
            }
        });
}

Result<void> write_instance_picture(fs::path const& folder, std::optional<std::string_view> bytes) {
    auto target = folder / "icon.png";
    std::error_code error;
    if (!bytes) {
        // A picture the user made goes to the trash, not away for good.
        if (!fs::exists(fs::symlink_status(target, error))) return {};
        TRY(desktop::move_to_trash(target));
        return {};
    }
    fs::create_directories(folder, error);
    if (error) return fail("{}: {}", folder.string(), error.message());
    // The part file takes the picture's name in one step, and goes when the write fails.
    // One left by a launcher killed mid-write would refuse every later save, so it goes
    // first: the picture it held never reached its name.
    ::unlink((folder / "icon.png.part").c_str());
    base::AtomicWrite options;
    options.temp_name = "icon.png.part";
    return base::write_file_atomic(target, *bytes, options);
}

std::optional<fs::path> game_texture_path(fs::path const& client, std::string_view name) {
    auto textures = client / "assets" / "minecraft" / "textures";
    for (char const* kind : {"block", "item"}) {
        auto file = textures / kind / (std::string(name) + ".png");
        std::error_code error;
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

namespace {

// The game texture `name` drawn at `size` logical px by nearest pixels; none for a
// missing or refused texture.
std::shared_ptr<ui::ImageData const> draw_game_icon(std::filesystem::path const& client, std::string const& name, float size,
                                                    float scale) {
    auto file = game_texture_path(client, name);
    if (!file) return nullptr;
    // A texture is a few kB; anything far larger is no texture of the game.
    auto bytes = base::read_whole_file(*file, 4u << 20);
    if (!bytes) return nullptr;
    auto data = std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size());
    auto decoded = ui::image::decode(data, 0, ui::image::DecodeLimits{k_chosen_side_limit});
    // The top square is the first frame of an animated strip.
    if (!decoded || decoded->width == 0 || decoded->height < decoded->width) return nullptr;
    auto side = decoded->width;
    return scenery::art::sprite_image(std::span(decoded->rgba.data(), std::size_t(side) * side * 4), side, side,
                                      size / static_cast<float>(side), scale);
}

// The cached picture under `key`, or none while it is missing: then `draw` is asked for,
// to run after the frame (`fill_view_asks`), which keeps what it drew (a miss too,
// unless `keep_miss` is false) under the key unless the key was filled meanwhile.
std::shared_ptr<ui::ImageData const> cached_or_asked(launcher::ViewReads const& reads, std::string key,
                                                     std::function<std::shared_ptr<ui::ImageData const>()> draw,
                                                     bool keep_miss = true) {
    if (auto found = reads.caches.icon_images.find(key); found != reads.caches.icon_images.end()) return found->second;
    reads.asks.send([key = std::move(key), draw = std::move(draw), keep_miss](launcher::ViewCaches& caches) {
        if (caches.icon_images.contains(key)) return false;
        auto made = draw();
        if (!made && !keep_miss) return false;
        caches.icon_images[key] = std::move(made);
        return true;
    });
    return nullptr;
}

}  // namespace

std::shared_ptr<ui::ImageData const> game_icon_image(launcher::ViewReads const& reads, std::string const& name, float size, float scale) {
    auto const& version = reads.shared.selected_version;
    if (!version || !versions::cached_version_resources(*version)) return nullptr;
    auto device = static_cast<std::uint32_t>(std::clamp(size * scale, 0.0f, 4294967295.0f));
    auto key = "texture:" + name + "@" + std::to_string(device);
    // A miss is kept too, so a missing texture is looked for once per size.
    return cached_or_asked(reads, std::move(key), [client = versions::version_client_dir(*version), name, size, scale] {
        return draw_game_icon(client, name, size, scale);
    });
}

std::shared_ptr<ui::ImageData const> instance_icon_image(std::span<std::uint8_t const> bytes, float size, float scale) {
    auto px = static_cast<std::uint32_t>(std::clamp(std::round(size * scale), 1.0f, 4294967295.0f));
    auto decoded = ui::image::decode(bytes, 0, ui::image::DecodeLimits{k_icon_side_limit, k_icon_memory_limit});
    if (!decoded || decoded->width == 0 || decoded->height == 0) return nullptr;
    instance_pictures::Picture picture{decoded->width, decoded->height, std::move(decoded->rgba)};
    if (picture.width > px || picture.height > px) {
        double shrink = std::min(double(px) / picture.width, double(px) / picture.height);
        auto side = [&](std::uint32_t length) {
            return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(length * shrink)), 1, px);
        };
        picture = instance_pictures::resize_picture(picture, side(picture.width), side(picture.height));
    }
    auto factor = std::max<std::uint32_t>(1, px / std::max(picture.width, picture.height));
    return scenery::art::sprite_image(picture.rgba, picture.width, picture.height, float(factor) / scale, scale);
}

std::shared_ptr<ui::ImageData const> chosen_picture_image(launcher::ViewReads const& reads, std::vector<std::uint8_t> const& bytes,
                                                          float size) {
    auto device = static_cast<std::uint32_t>(std::clamp(std::round(size * reads.shared.window_scale), 1.0f, 4294967295.0f));
    auto key = "chosen:" +
               base::digest_hex(base::DigestKind::Sha256,
                                std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size())) +
               "@" + std::to_string(device);
    // A picture that doesn't decode is kept as a miss, so it isn't decoded every frame.
    return cached_or_asked(reads, std::move(key), [bytes, size, scale = reads.shared.window_scale] {
        return instance_icon_image(bytes, size, scale);
    });
}

std::shared_ptr<ui::ImageData const> own_picture_image(launcher::ViewReads const& reads, instances::Instance const& instance, float size) {
    if (instance.folder.empty()) return nullptr;
    auto device = static_cast<std::uint32_t>(std::clamp(std::round(size * reads.shared.window_scale), 1.0f, 4294967295.0f));
    // Under the badges' prefix, so reading the instance lists again reads it again too.
    auto key = "picture:" + instance.id + "@" + std::to_string(device);
    // Read on the window's thread, as the badges do: a picture Save wrote is a few kB,
    // and anything past this is not read at all. A missing or unreadable file is kept as none.
    return cached_or_asked(reads, std::move(key), [file = instance.folder / "icon.png", size, scale = reads.shared.window_scale]() {
        auto bytes = base::read_whole_file(file, k_own_picture_limit);
        if (!bytes) return std::shared_ptr<ui::ImageData const>();
        return instance_icon_image(std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size()), size, scale);
    });
}

std::shared_ptr<ui::ImageData const> builtin_mark(launcher::ViewReads const& reads, std::string_view name, float size) {
    if (instance_pictures::mark_svg(name).empty()) return nullptr;
    // Truncated toward zero; a negative or NaN product gives 0, one past the range the
    // largest size.
    float product = size * reads.shared.window_scale;
    auto device = !(product > 0) ? 0u : product >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(product);
    auto key = "mark:" + std::string(name) + "@" + std::to_string(device);
    // Drawn at the size it is shown, so the marks stay sharp at any scale. A mark that
    // could not be drawn is not remembered: the next frame asks again.
    return cached_or_asked(
        reads, std::move(key),
        [name = std::string(name), side = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(size * reads.shared.window_scale)))]()
            -> std::shared_ptr<ui::ImageData const> {
            auto drawn = instance_pictures::render_mark(name, side);
            if (!drawn) return nullptr;
            return instance_pictures::picture_image(std::move(*drawn));
        },
        false);
}

ui::Element mark_element(launcher::ViewReads const& reads, std::string_view name, float size, float radius) {
    auto box = ui::div().flex_grow_0().flex_shrink_0().w(size).h(size).rounded(radius).overflow_hidden();
    if (auto mark = builtin_mark(reads, name, size)) box = std::move(box).child(ui::img(std::move(mark)).w(size).h(size));
    return box;
}

std::shared_ptr<ui::ImageData const> loader_logo(launcher::ViewReads const& reads, std::string_view id, float size) {
    if (instance_pictures::loader_logo_svg(id).empty()) return nullptr;
    return builtin_mark(reads, id, size);
}

std::vector<std::string_view> gallery_names() { return {"grass", "neoforge", "fabric", "quilt", "forge"}; }

Result<ChosenPicture> load_gallery_picture(std::string_view name) {
    // The marks are kept as drawings, sharp at any size; the stored picture is drawn from one.
    auto drawn = instance_pictures::render_mark(name, k_stored_side);
    if (!drawn) return fail(std::string(i18n::tr("Not a picture")));
    auto preview = instance_pictures::picture_image(std::move(*drawn));
    auto png = ui::image::encode_png(*preview);
    if (!png) return fail(std::string(i18n::tr("Not a picture")));
    return ChosenPicture{std::make_shared<std::vector<std::uint8_t> const>(png->begin(), png->end()), std::move(preview)};
}

void on_pick_gallery_picture(form_ns::FormEntity& open, std::string_view name) {
    if (!open.read()) return;
    // A mark that can't be made changes nothing: the earlier choice stays.
    auto made = load_gallery_picture(name);
    if (!made) return;
    open.update([&](std::optional<form_ns::InstanceForm>& form) {
        form->picture = form_ns::picture::New{made->png, made->preview};
        form->icon.reset();
        form->logo = std::string(name);
        form->error.reset();
    });
}

std::optional<std::string_view> instance_loader_id(launcher::ViewReads const& reads, instances::Instance const& entry) {
    if (entry.kind == instances::InstanceKind::Port) {
        // A port entry's loader is its pack's, while the modpacks view has it listed.
        constexpr std::string_view k_prefix = "port:";
        std::string_view id = entry.id;
        if (!id.starts_with(k_prefix)) return std::nullopt;
        auto const* pack = mods_state::listed_port(reads.mods, id.substr(k_prefix.size()));
        if (!pack) return std::nullopt;
        auto loader = base::ascii_lower(pack->loader);
        for (std::uint8_t code = 0; code < form_ns::k_loader_count; ++code) {
            if (form_ns::loader_id(code) == loader) return form_ns::loader_id(code);
        }
        return std::nullopt;
    }
    if (entry.java && entry.java->loader) return form_ns::loader_id(form_ns::loader_code(entry.java->loader->kind));
    return std::nullopt;
}

}  // namespace varneth::instances_page
