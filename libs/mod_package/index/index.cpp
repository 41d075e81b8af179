/*
 * Turns package kind words into enum values and back through one shared table, and finds the
 * withdrawal that covers a file by a linear walk.
 */
#include "mod_package/index/index.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"

namespace varneth::mod_package::index {

namespace {

// Both directions read this table; a kind without a row would be named by its `other` text, which
// is empty.
constexpr std::array<std::pair<std::string_view, PackageKind::Case>, 7> k_kind_words = {{
    {"mod", PackageKind::Mod},
    {"native-mod", PackageKind::NativeMod},
    {"modpack", PackageKind::Modpack},
    {"resourcepack", PackageKind::Resourcepack},
    {"shader", PackageKind::Shader},
    {"shaderpack", PackageKind::Shaderpack},
    {"datapack", PackageKind::Datapack},
}};

}  // namespace

PackageKind PackageKind::from_text(std::string_view word) {
    for (auto const& [text, value] : k_kind_words) {
        if (text == word) {
            return PackageKind{value, {}};
        }
    }
    return PackageKind{Other, std::string(word)};
}

std::string kind_name(PackageKind const& kind) {
    for (auto const& [text, value] : k_kind_words) {
        if (value == kind.value) {
            return std::string(text);
        }
    }
    // Other has no row, so "plugin" read by from_text comes back as "plugin".
    return kind.other;
}

Revoked const* find_withdrawal(Index const& index, std::string_view id, std::string_view digest) {
    for (auto const& entry : index.revoked) {
        // An entry without a digest matches whatever digest is asked for.
        if (entry.id == id && (!entry.sha256 || base::equal_ignoring_ascii_case(*entry.sha256, digest))) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace varneth::mod_package::index
