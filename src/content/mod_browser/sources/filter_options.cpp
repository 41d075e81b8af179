// The filter choices each source offers for a kind: Modrinth's tag lists, and the
// categories and tags of the own index's projects of that kind.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "content/mod_browser/project_details.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"

namespace varneth::mod_browser::sources {

namespace {

bool lists_word(nlohmann::json const& element, std::string_view key, std::string_view word) {
    auto found = element.find(key);
    if (found == element.end() || !found->is_array()) return false;
    return std::any_of(found->begin(), found->end(),
                       [&](nlohmann::json const& item) { return item.is_string() && item.get<std::string>() == word; });
}

std::string text_or_empty(nlohmann::json const& element, std::string_view key) {
    auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The texture size a resolution category names: "16x" is 16, "512x+" 512, "8x-" 8;
// "x16" and "16x32" name none.
std::optional<std::uint32_t> resolution_size(std::string_view name) {
    auto x = name.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto number = name.substr(0, x);
    auto rest = name.substr(x + 1);
    if (!rest.empty() && rest != "-" && rest != "+") return std::nullopt;
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    std::uint32_t size = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), size);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return size;
}

// Headers in byte order; within a header names in byte order, except that resolutions
// go by the size they name, smaller first, those naming none last.
bool category_before(CategoryTag const& a, CategoryTag const& b) {
    if (a.header != b.header) return a.header < b.header;
    if (a.header == "resolutions") {
        auto left = resolution_size(a.name);
        auto right = resolution_size(b.name);
        if (left.has_value() != right.has_value()) return left.has_value();
        if (left && *left != *right) return *left < *right;
    }
    return a.name < b.name;
}

void add_sorted_unique(std::vector<std::string>& list, std::vector<std::string> const& more) {
    for (auto const& word : more) {
        if (std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
    }
    std::sort(list.begin(), list.end());
}

struct ModrinthTags {
    nlohmann::json categories, loaders, game_versions;
};

// Modrinth's tag lists change with its releases, not with a session: they are fetched
// once per process, under one lock so that callers racing to open the panel fetch them
// once. A failed fetch keeps nothing, so the next opening tries again.
Result<ModrinthTags const*> modrinth_tags() {
    static std::mutex s_lock;
    static std::optional<ModrinthTags> s_tags;
    std::lock_guard guard(s_lock);
    if (!s_tags) {
        auto categories = TRY(modrinth_get("/tag/category"));
        auto loaders = TRY(modrinth_get("/tag/loader"));
        auto versions = TRY(modrinth_get("/tag/game_version"));
        s_tags = ModrinthTags{std::move(categories), std::move(loaders), std::move(versions)};
    }
    return &*s_tags;
}

}  // namespace

FilterOptions build_filter_options(ProjectKind kind, nlohmann::json const& categories, nlohmann::json const& loaders,
                                   nlohmann::json const& game_versions) {
    auto word = std::string(project_kind_word(kind));
    FilterOptions options;
    if (loaders.is_array()) {
        for (auto const& loader : loaders) {
            if (!loader.is_object() || !lists_word(loader, "supported_project_types", word)) continue;
            if (auto name = text_or_empty(loader, "name"); !name.empty()) options.loaders.push_back(name);
        }
    }
    if (categories.is_array()) {
        for (auto const& category : categories) {
            if (!category.is_object() || text_or_empty(category, "project_type") != word) continue;
            if (auto tag = read_category_tag(category, options.loaders)) options.categories.push_back(std::move(*tag));
        }
    }
    std::stable_sort(options.categories.begin(), options.categories.end(), category_before);
    if (game_versions.is_array()) {
        for (auto const& version : game_versions) {
            if (!version.is_object() || text_or_empty(version, "version_type") != "release") continue;
            if (auto name = text_or_empty(version, "version"); !name.empty()) options.game_versions.push_back(name);
        }
    }
    return options;
}

Result<FilterOptions> filter_options(SourceNumber source, ProjectKind kind) {
    switch (source) {
        case SourceNumber::Modrinth: {
            auto const* tags = TRY(modrinth_tags());
            // Modrinth files data packs as mods of the datapack loader: their categories are
            // the mods' ones, and a loader choice would mean nothing for them.
            bool datapack = kind == ProjectKind::DataPack;
            auto options = build_filter_options(datapack ? ProjectKind::Mod : kind, tags->categories, tags->loaders,
                                                tags->game_versions);
            if (datapack) options.loaders.clear();
            if (kind == ProjectKind::Shader) {
                std::erase_if(options.loaders,
                              [](std::string const& loader) { return loader != "iris" && loader != "optifine"; });
            }
            return options;
        }
        case SourceNumber::Varneth: {
            auto index = TRY(mod_index::load_mod_index());
            FilterOptions options;
            std::vector<std::string> categories;
            for (auto const& project : index->projects) {
                auto shown = source_project_of(*index, project);
                if (!shown || shown->kind != kind) continue;
                add_sorted_unique(categories, project.categories);
                add_sorted_unique(options.tags, project.tags);
            }
            for (auto& name : categories) options.categories.push_back(CategoryTag{std::move(name), "categories"});
            return options;
        }
        case SourceNumber::CurseForge: break;
    }
    // The filters panel of a source without a backend says only this, untranslated.
    return fail("not set up");
}

}  // namespace varneth::mod_browser::sources
