/*
 * Translates between the cosmetics switches and the key:value text files shared with the game.
 * Reading goes from file to text to entries, and anything absent or not understood keeps its
 * default. Writing renders the lines first and then swaps them in for the old lines of the same
 * keys, so lines of other keys survive.
 */
#include "cosmetic_items/game_side.hpp"

#include <fmt/core.h>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "game_files/extras.hpp"

namespace varneth::cosmetic_items {

namespace {

constexpr std::string_view k_visible_file = "cosmetics-visible.txt";

// Text that can't be read within the size limit or isn't valid UTF-8 counts as no text, which
// callers turn into defaults.
std::optional<std::string> read_text(std::filesystem::path const& path) {
    auto text = base::read_whole_file(path, base::k_record_file_limit);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    return std::move(*text);
}

std::string_view others_word(OthersCosmetics others) {
    switch (others) {
        case OthersCosmetics::Shown: return "shown";
        case OthersCosmetics::NameTags: return "name_tags";
        case OthersCosmetics::Hidden: return "hidden";
    }
    return "shown";
}

}  // namespace

CosmeticsExtras parse_cosmetics_extras(std::string_view text) {
    CosmeticsExtras extras;
    core::for_each_extras_entry(text, [&](std::string_view key, std::string_view value) {
        if (key == "cosmeticsMine") {
            // Only the exact word false turns this off, and only the exact word true turns hide_fx
            // on, so a misspelt value falls back to the default.
            extras.mine = value != "false";
        } else if (key == "cosmeticsOthers") {
            // An unknown word changes nothing: name_tags followed by maybe stays name_tags.
            if (value == "shown" || value == "true") extras.others = OthersCosmetics::Shown;
            else if (value == "name_tags") extras.others = OthersCosmetics::NameTags;
            else if (value == "hidden" || value == "false") extras.others = OthersCosmetics::Hidden;
        } else if (key == "cosmeticsHideFx") {
            extras.hide_fx = value == "true";
        }
    });
    return extras;
}

CosmeticsExtras read_cosmetics_extras(std::filesystem::path const& folder) {
    auto text = read_text(folder / core::k_extras_file_name);
    return text ? parse_cosmetics_extras(*text) : CosmeticsExtras{};
}

Result<void> write_cosmetics_extras(CosmeticsExtras const& extras, std::filesystem::path const& folder) {
    // fmt prints a bool as true or false, the same words the parser compares with.
    std::string lines = fmt::format("cosmeticsMine:{}\n", extras.mine);
    if (extras.others) {
        lines += fmt::format("cosmeticsOthers:{}\n", others_word(*extras.others));
    }
    lines += fmt::format("cosmeticsHideFx:{}\n", extras.hide_fx);
    // The callback receives the current text and returns the new one. cosmeticsAuras is listed
    // though no line for it is written, so an old one is removed. An unset others likewise removes
    // its line instead of keeping a stale value.
    return core::update_extras(folder, [&](std::optional<std::string_view> old) -> std::optional<std::string> {
        return core::replace_extras_keys(old.value_or(""),
                                         {"cosmeticsMine", "cosmeticsAuras", "cosmeticsOthers", "cosmeticsHideFx"}, lines);
    });
}

Result<void> write_cosmetics_visible(std::filesystem::path const& folder, std::string_view account, bool visible) {
    auto path = folder / k_visible_file;
    // The account serves as the key, so its former line goes and the new one is appended.
    auto text = core::replace_extras_keys(read_text(path).value_or(""), {account},
                                          fmt::format("{}:{}\n", account, visible), core::UnkeyedLines::Dropped);
    TRY(base::create_folders(folder));
    return base::write_file_atomic(path, text);
}

bool read_varneth_listed(std::filesystem::path const& folder) {
    auto text = read_text(folder / core::k_extras_file_name);
    bool listed = true;
    if (text) {
        core::for_each_extras_entry(*text, [&](std::string_view key, std::string_view value) {
            // One false is enough: a later true for the same key doesn't undo it, unlike the
            // cosmetics keys, where the last known word wins.
            if (key == "varnethListed" && value == "false") listed = false;
        });
    }
    return listed;
}

bool cosmetics_enabled() {
    auto value = base::env_raw("VARNETH_COSMETICS");
    return value && *value == "1";
}

}  // namespace varneth::cosmetic_items
