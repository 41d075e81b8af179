#include "content/native_mods/left_out.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace varneth::native_mods {

namespace {

std::string const* left_out_text(nlohmann::ordered_json const& value, char const* key) {
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? &found->get_ref<std::string const&>() : nullptr;
}

constexpr std::array<std::pair<std::string_view, LeftOutKind>, 6> k_reasons = {{
    {"other-version", LeftOutKind::OtherVersion},
    {"clash", LeftOutKind::Clash},
    {"needs", LeftOutKind::Needs},
    {"unfit", LeftOutKind::Unfit},
    {"newer", LeftOutKind::Newer},
    {"did-not-build", LeftOutKind::DidNotBuild},
}};

}  // namespace

std::optional<LeftOut> read_left_out(nlohmann::ordered_json const& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto const* id = left_out_text(value, "id");
    auto const* version = left_out_text(value, "version");
    auto const* why = left_out_text(value, "why");
    if (!id || !version || !why) {
        return std::nullopt;
    }
    LeftOut entry{*id, *version, LeftOutKind::OtherVersion, std::nullopt};
    for (auto const& [word, kind] : k_reasons) {
        if (word == *why) entry.kind = kind;
    }
    switch (entry.kind) {
        case LeftOutKind::Clash:
        case LeftOutKind::Needs:
        case LeftOutKind::Unfit:
        case LeftOutKind::Newer: {
            auto const* with = left_out_text(value, "with");
            if (!with) {
                return std::nullopt;
            }
            entry.with = *with;
            break;
        }
        default:
            break;
    }
    return entry;
}

}  // namespace varneth::native_mods
