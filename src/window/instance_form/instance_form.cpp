/*
 * Turns what the instance form holds, loader codes and typed text, into values for an instance:
 * loader names and kinds, an amount of memory, a window size, a list of version tags, a name not
 * yet taken. The functions keep no state between calls, so they can be called in any order. The
 * two text parsers trim their input and hand the digits to one strict number reader; text they
 * can't read comes back as an Invalid or Error kind.
 */
#include "window/instance_form/instance_form.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "game/instances/instance.hpp"

namespace varneth::instance_form {

namespace {

// The three tables are indexed by the same loader code, so position alone ties a label, an id and
// a kind together: code 2 is Forge in each. A new order must be given to all three.
constexpr std::array<std::string_view, k_loader_count> k_labels{"Fabric", "Quilt", "Forge", "NeoForge"};
constexpr std::array<std::string_view, k_loader_count> k_ids{"fabric", "quilt", "forge", "neoforge"};
constexpr std::array<instances::LoaderKind, k_loader_count> k_kinds{
    instances::LoaderKind::Fabric, instances::LoaderKind::Quilt, instances::LoaderKind::Forge,
    instances::LoaderKind::Neoforge};

// Spelled out so that the locale plays no part and a negative char is simply no match, where
// std::isspace would be undefined.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// An optional "+" then digits only, within 32 bits; an empty text reads as 0 when
// `empty_is_zero`.
std::optional<std::uint32_t> read_u32(std::string_view text, bool empty_is_zero) {
    if (text.empty()) return empty_is_zero ? std::optional<std::uint32_t>(0) : std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    // A lone "+" is refused even with `empty_is_zero`, which was settled before the sign came off.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the value is at most 4294967295 before the next
        // multiplication and the 64-bit sum can't wrap, however long the text.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string_view loader_label(std::uint8_t loader) { return k_labels[loader < k_loader_count ? loader : 0]; }
std::string_view loader_id(std::uint8_t loader) { return k_ids[loader < k_loader_count ? loader : 0]; }
instances::LoaderKind loader_kind(std::uint8_t loader) { return k_kinds[loader < k_loader_count ? loader : 0]; }
// A kind not in the table gives `k_loader_count`, one past the last code, which the three lookups
// above read as entry 0, Fabric.
std::uint8_t loader_code(instances::LoaderKind kind) {
    auto found = std::find(k_kinds.begin(), k_kinds.end(), kind);
    return static_cast<std::uint8_t>(found - k_kinds.begin());
}

std::optional<std::string> newest_release(MinecraftVersions const& versions) {
    auto const* loaded = std::get_if<minecraft_versions::Loaded>(&versions);
    if (!loaded || !loaded->manifest || loaded->manifest->latest_release.empty()) return std::nullopt;
    return loaded->manifest->latest_release;
}

std::optional<std::string> effective_minecraft(InstanceForm const& form, MinecraftVersions const& versions) {
    if (form.game.minecraft) return form.game.minecraft;
    return newest_release(versions);
}

// A bare number counts megabytes: "512" gives 512, and " 4 GB " is trimmed, lowered, loses its
// suffix and the space before it, and gives 4 * 1024 = 4096. Empty text and "off" give the default
// Memory, while a suffix without a number is Invalid.
Memory parse_memory(std::string_view text) {
    auto body = trim(text);
    if (body.empty()) return {};
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "off") return {};
    std::uint64_t multiplier = 1;
    std::string_view rest = lower;
    auto ends = [&](std::string_view suffix) { return rest.size() >= suffix.size() && rest.ends_with(suffix); };
    if (ends("gb")) {
        multiplier = 1024;
        rest.remove_suffix(2);
    } else if (ends("g")) {
        multiplier = 1024;
        rest.remove_suffix(1);
    } else if (ends("mb")) {
        rest.remove_suffix(2);
    } else if (ends("m")) {
        rest.remove_suffix(1);
    }
    auto number = read_u32(trim(rest), false);
    if (!number) return {Memory::Kind::Invalid, 0};
    // The multiplier is 64-bit, so the product is too: "4194304g" makes 4294967296, which the next
    // line refuses instead of wrapping to 0.
    auto product = *number * multiplier;
    if (product > std::numeric_limits<std::uint32_t>::max()) return {Memory::Kind::Invalid, 0};
    return {Memory::Kind::Megabytes, static_cast<std::uint32_t>(product)};
}

WindowSize parse_window_size(std::string_view width, std::string_view height) {
    width = trim(width);
    height = trim(height);
    if (width.empty() && height.empty()) return {};
    auto w = read_u32(width, true);
    auto h = read_u32(height, true);
    // One side left empty was read as 0, so "1280" with no height is an Error; only both empty
    // give the default WindowSize.
    if (!w || !h || *w == 0 || *h == 0) return {WindowSize::Kind::Error, 0, 0};
    return {WindowSize::Kind::Size, *w, *h};
}

std::vector<std::string> choosable_version_tags(std::vector<release_selection::ReleaseRecord> const& releases,
                                                std::vector<std::string> const& installed) {
    std::vector<std::string> tags;
    auto add = [&](std::string const& tag) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    };
    for (auto const& release : releases) {
        // A release is offered when it has a download for this computer.
        if (release.asset && !release.asset->url.empty()) add(release.tag);
    }
    // Installed tags follow the releases, so one without a download, or no longer among the
    // releases, can still be chosen.
    for (auto const& tag : installed) add(tag);
    return tags;
}

std::string unique_instance_name(std::string_view base, std::vector<std::string> const& taken) {
    auto free = [&](std::string_view name) {
        return std::none_of(taken.begin(), taken.end(),
                            [&](std::string const& other) { return instances::equal_ignoring_ascii_case(other, name); });
    };
    if (free(base)) return std::string(base);
    // Numbering starts at 2, as the bare name counts as the first: with "Forge" and "forge 2"
    // taken, "Forge" becomes "Forge 3".
    for (std::uint64_t n = 2;; ++n) {
        auto name = std::string(base) + " " + std::to_string(n);
        if (free(name)) return name;
    }
}

std::string java_instance_name(InstanceKind kind, std::uint8_t loader, std::string_view minecraft) {
    auto head = kind == k_modded ? std::string(loader_label(loader)) : std::string("Vanilla");
    return head + " " + std::string(minecraft);
}

}  // namespace varneth::instance_form
