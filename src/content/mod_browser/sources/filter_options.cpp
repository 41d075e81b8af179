// The filter choices each source offers for a kind: Modrinth's tag lists, and the
// categories and tags of the own index's projects of that kind.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <span>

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

// The registry's category words are fixed by its submission form, so every kind offers
// all of its own, listed or not yet used.
std::span<std::string_view const> own_index_categories(ProjectKind kind) {
    static constexpr std::string_view k_resource_packs[] = {
        "8x",    "16x",    "32x",    "48x",         "64x",     "128x",       "256x",      "512x",      "audio",
        "blocks", "combat", "core-shaders", "decoration", "entities", "environment", "equipment", "fonts",  "gui",
        "items", "locale", "models", "realistic",  "simplistic", "themed",    "tweaks",    "utility",   "vanilla-like"};
    static constexpr std::string_view k_modpacks[] = {"adventure",    "challenging", "combat", "kitchen-sink",
                                                      "lightweight",  "magic",       "multiplayer", "optimization",
                                                      "quests",       "technology"};
    static constexpr std::string_view k_mods[] = {"adventure", "decoration", "economy",      "equipment",  "food",
                                                  "game-mechanics", "library", "magic",      "management", "minigame",
                                                  "mobs",      "optimization", "social",     "storage",    "technology",
                                                  "transportation", "utility", "worldgen"};
    static constexpr std::string_view k_shaders[] = {
        "cartoon", "fantasy", "realistic", "semi-realistic", "vanilla-like", "atmosphere", "bloom", "colored-lighting",
        "foliage", "path-tracing", "pbr", "reflections", "shadows", "potato", "low", "medium", "high", "screenshot"};
    switch (kind) {
        case ProjectKind::ResourcePack: return k_resource_packs;
        case ProjectKind::Modpack: return k_modpacks;
        case ProjectKind::Mod:
        case ProjectKind::DataPack: return k_mods;
        case ProjectKind::Shader: return k_shaders;
    }
    return {};
}

// Only the index already loaded is read: the panel opens at once, and its tags fill in
// once a search has loaded the index. The most used tags come first, at most thirty.
FilterOptions own_index_filter_options(ProjectKind kind) {
    constexpr std::size_t k_most_tags = 30;
    FilterOptions options;
    for (auto category : own_index_categories(kind)) {
        options.categories.push_back(CategoryTag{std::string(category), "categories"});
    }
    auto index = mod_index::cached_mod_index();
    if (!index) return options;
    std::map<std::string, std::size_t> uses;
    for (auto const& project : index->projects) {
        auto shown = source_project_of(*index, project);
        if (!shown || shown->kind != kind) continue;
        std::set<std::string> once(project.tags.begin(), project.tags.end());
        for (auto const& tag : once) ++uses[tag];
    }
    std::vector<std::pair<std::string, std::size_t>> ranked(uses.begin(), uses.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](auto const& a, auto const& b) { return a.second > b.second; });
    if (ranked.size() > k_most_tags) ranked.resize(k_most_tags);
    for (auto& [tag, count] : ranked) options.tags.push_back(std::move(tag));
    return options;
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
        case SourceNumber::Varneth: return own_index_filter_options(kind);
        case SourceNumber::CurseForge: break;
    }
    // The filters panel of a source without a backend says only this, untranslated.
    return fail("not set up");
}

}  // namespace varneth::mod_browser::sources
