// Readers of Modrinth project details: the category tags a project type offers, a
// project's gallery images and its team members. Each reads one element of an answer's
// array and yields a record or nothing, so callers skip an unusable element without an
// error; a missing key counts like a key of the wrong type.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

namespace varneth::mod_browser {

struct CategoryTag {
    std::string name;
    std::string header;
    bool operator==(CategoryTag const&) const = default;
};

struct GalleryImage {
    std::int64_t ordering = 0;
    std::string url;  // always "https://..."
    std::string title{};
    std::string description{};
    bool featured = false;
    bool operator==(GalleryImage const&) const = default;
};

struct TeamMember {
    std::string username;
    // False exactly for the role "Owner", so sorting by it puts owners first.
    bool not_owner = true;
    bool operator==(TeamMember const&) const = default;
};

// Nothing without a text `name`, or when the name is one of the loaders of the same
// project type: a loader is never offered as a category.
std::optional<CategoryTag> read_category_tag(nlohmann::json const& element, std::span<std::string const> loader_names);

// Nothing unless `url` is text beginning with "https://"; an `ordering` that is not a
// signed 64-bit integer reads as 0.
std::optional<GalleryImage> read_gallery_image(nlohmann::json const& element);

// Nothing unless `user.username` is text.
std::optional<TeamMember> read_team_member(nlohmann::json const& element);

}  // namespace varneth::mod_browser
