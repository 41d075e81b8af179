/*
 * Decides whether a relative path is acceptable, part by part, and finds the instance folder and
 * game folder of an archive from its entry names. `check_relative_path` bounds the whole path and
 * then puts each part through `is_safe_part`; `find_prism_root` uses it on the one folder name it
 * derives. No state is kept between calls.
 */
#include "port_pack/port_paths.hpp"

#include <array>

namespace varneth::port_pack {

namespace {

// Windows reserves these names in either case and with an extension, so the part is cut at its
// first dot and raised to upper case: "lpt1.log" becomes "LPT1" and is refused, while "COM10" has
// five characters and passes.
bool is_reserved_device(std::string_view part) {
    auto stem = std::string(part.substr(0, part.find('.')));
    for (auto& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

bool is_safe_part(std::string_view part) {
    if (part.empty() || part == "." || part == "..") {
        return false;
    }
    if (part.back() == ' ' || part.back() == '.') {
        return false;
    }
    // Characters are looked at as code points: C1 controls are two bytes in UTF-8.
    for (std::size_t i = 0; i < part.size(); ++i) {
        // Where `char` is signed, a byte of a UTF-8 sequence would be negative and count as a
        // control character below 32.
        auto c = static_cast<unsigned char>(part[i]);
        if (c < 32 || c == 127 || std::string_view("\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
        if (c == 0xC2 && i + 1 < part.size()) {
            auto next = static_cast<unsigned char>(part[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return false;
            }
        }
    }
    return !is_reserved_device(part);
}

constexpr std::string_view k_marker = "mmc-pack.json";

bool marks_instance(std::string_view name) {
    if (name == k_marker) {
        return true;
    }
    // The 2 stands for a folder name of at least one character and its "/". "Ammc-pack.json" is
    // too short, and "A/B/mmc-pack.json" fails below because "A/B" still holds a separator.
    if (!name.ends_with(k_marker) || name.size() < k_marker.size() + 2) {
        return false;
    }
    auto folder = name.substr(0, name.size() - k_marker.size());
    return folder.back() == '/' && folder.substr(0, folder.size() - 1).find('/') == std::string_view::npos;
}

}  // namespace

Result<void> check_relative_path(std::string_view path) {
    std::size_t separators = 0;
    for (char c : path) {
        separators += c == '/';
    }
    // 63 separators make 64 parts.
    if (path.size() > 4096 || separators > 63) {
        return fail("resource-pack path is too deep or long");
    }
    std::string_view rest = path;
    while (true) {
        auto slash = rest.find('/');
        // Without a further "/" the whole rest is the part. A final "/" leaves an empty part, so
        // "a/" is refused.
        if (!is_safe_part(rest.substr(0, slash))) {
            return fail("unsafe resource-pack path: {}", path);
        }
        if (slash == std::string_view::npos) {
            return {};
        }
        rest = rest.substr(slash + 1);
    }
}

Result<std::optional<PrismPrefixes>> find_prism_root(std::span<std::string const> names) {
    std::optional<std::string_view> marking;
    for (auto const& name : names) {
        if (!marks_instance(name)) {
            continue;
        }
        // Entries are counted, not distinct names: a marker listed twice is refused too.
        if (marking) {
            return fail("the archive contains more than one Prism instance");
        }
        marking = name;
    }
    if (!marking) {
        return std::optional<PrismPrefixes>();
    }
    std::string instance(marking->substr(0, marking->size() - k_marker.size()));
    if (!instance.empty()) {
        auto folder = std::string_view(instance);
        while (folder.ends_with('/')) {
            folder.remove_suffix(1);
        }
        TRY(check_relative_path(folder));
    }
    // The order of candidates decides, not that of the entries. A candidate counts only if mods or
    // resourcepacks lies in it, so a `.minecraft` with nothing but saves is passed over.
    for (auto const& candidate : std::array<std::string, 3>{instance + ".minecraft/", instance + "minecraft/", instance}) {
        for (auto const& name : names) {
            std::string_view rest(name);
            if (rest.starts_with(candidate)) {
                rest.remove_prefix(candidate.size());
                if (rest.starts_with("mods/") || rest.starts_with("resourcepacks/")) {
                    return std::optional<PrismPrefixes>(PrismPrefixes{instance, candidate});
                }
            }
        }
    }
    return std::optional<PrismPrefixes>(PrismPrefixes{instance, instance});
}

}  // namespace varneth::port_pack
