/*
 * Turns single JSON elements into typed records by probing each key's type before reading it, so
 * an odd element leads to an empty result instead of a JSON type exception. A required key that
 * fails ends the read, while an optional one falls back to an empty text, 0 or false. The readers
 * share no state and can be called in any order.
 */
#include "content/mod_browser/project_details.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace varneth::mod_browser {

namespace {

std::optional<std::string> text_of(nlohmann::json const& object, char const* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    // `find` on a const object adds no key and gives `end()` for a missing one, so both ways of
    // being absent end in the same empty result.
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

std::optional<CategoryTag> read_category_tag(nlohmann::json const& element, std::span<std::string const> loader_names) {
    auto name = text_of(element, "name");
    if (!name || std::find(loader_names.begin(), loader_names.end(), *name) != loader_names.end()) {
        return std::nullopt;
    }
    return CategoryTag{*name, text_of(element, "header").value_or("")};
}

std::optional<GalleryImage> read_gallery_image(nlohmann::json const& element) {
    auto url = text_of(element, "url");
    if (!url || !url->starts_with("https://")) {
        return std::nullopt;
    }
    GalleryImage image{.url = *url};
    // The `url` check above has already proved that the element is an object.
    auto ordering = element.find("ordering");
    // The parser stores -3 as signed and 3 as unsigned, and `is_number_integer` is true for both,
    // hence the two branches. An unsigned value above INT64_MAX would wrap to a negative one if
    // cast, so it keeps the default 0.
    if (ordering != element.end() && ordering->is_number_integer() && !ordering->is_number_unsigned()) {
        image.ordering = ordering->get<std::int64_t>();
    } else if (ordering != element.end() && ordering->is_number_unsigned() &&
               ordering->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        image.ordering = static_cast<std::int64_t>(ordering->get<std::uint64_t>());
    }
    image.title = text_of(element, "title").value_or("");
    image.description = text_of(element, "description").value_or("");
    auto featured = element.find("featured");
    image.featured = featured != element.end() && featured->is_boolean() && featured->get<bool>();
    return image;
}

std::optional<TeamMember> read_team_member(nlohmann::json const& element) {
    auto user = element.is_object() ? element.find("user") : element.end();
    if (!element.is_object() || user == element.end()) {
        return std::nullopt;
    }
    auto username = text_of(*user, "username");
    if (!username) {
        return std::nullopt;
    }
    // A missing role is an empty optional, which differs from "Owner" and so counts as not an
    // owner.
    return TeamMember{*username, text_of(element, "role") != "Owner"};
}

}  // namespace varneth::mod_browser
