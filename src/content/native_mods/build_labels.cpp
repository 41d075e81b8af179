#include "content/native_mods/build_labels.hpp"

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

// The first seven characters, or the whole text when shorter or when the eighth byte
// would split a character.
std::string short_revision(std::string_view revision) {
    if (revision.size() <= 7) {
        return std::string(revision);
    }
    auto next = static_cast<unsigned char>(revision[7]);
    if ((next & 0xC0) == 0x80) {
        return std::string(revision);
    }
    return std::string(revision.substr(0, 7));
}

bool is_date(std::string_view text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
           text.find_first_not_of("0123456789-") == std::string_view::npos;
}

}  // namespace

bool is_full_commit(std::string_view revision) {
    return revision.size() == 40 && revision.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> revision_version(std::string_view revision) {
    if (!is_full_commit(revision)) {
        return std::nullopt;
    }
    return std::nullopt;
}

std::string version_label(std::string_view version) {
    constexpr std::string_view k_nightly = "nightly-";
    if (version.starts_with(k_nightly)) {
        auto rest = version.substr(k_nightly.size());
        if (rest.size() >= 10 && is_date(rest.substr(0, 10))) {
            return i18n::tr_with("the {day} update", {{"day", rest.substr(0, 10)}});
        }
    }
    return std::string(version);
}

std::string game_build_label(std::string_view revision, std::optional<std::string> const& version) {
    auto known = version ? version : revision_version(revision);
    if (known) {
        return version_label(*known);
    }
    if (is_full_commit(revision)) {
        return std::string(i18n::tr("your Varneth version"));
    }
    return short_revision(revision);
}

std::string other_build_label(std::string_view revision) {
    if (auto known = revision_version(revision)) {
        return version_label(*known);
    }
    if (is_full_commit(revision)) {
        return std::string(i18n::tr("another Varneth version"));
    }
    return short_revision(revision);
}

}  // namespace varneth::native_mods
