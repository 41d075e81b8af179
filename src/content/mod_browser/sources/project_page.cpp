// A project's own page as the browser shows it: its long description, links, members,
// counts and categories, from Modrinth's project and members answers or from the own
// index's record. Only https addresses are kept as links.
#include <nlohmann/json.hpp>

#include "content/mod_browser/project_details.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"

namespace varneth::mod_browser::sources {

namespace {

std::string text_at(nlohmann::json const& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void add_link(ProjectPage& page, std::string label, std::string const& address) {
    if (address.starts_with("https://") && address.size() > 8) page.links.emplace_back(std::move(label), address);
}

}  // namespace

ProjectPage read_project_page(nlohmann::json const& project, nlohmann::json const& members) {
    ProjectPage page;
    page.body = text_at(project, "body");
    page.updated = text_at(project, "updated");
    if (auto followers = project.find("followers"); followers != project.end() && followers->is_number_unsigned()) {
        page.followers = followers->get<std::uint64_t>();
    }
    if (auto categories = project.find("categories"); categories != project.end() && categories->is_array()) {
        for (auto const& category : *categories) {
            if (category.is_string()) page.categories.push_back(category.get<std::string>());
        }
    }
    if (auto gallery = project.find("gallery"); gallery != project.end() && gallery->is_array()) {
        for (auto const& image : *gallery) {
            if (auto read = read_gallery_image(image)) page.gallery.push_back(std::move(*read));
        }
    }
    add_link(page, "Source", text_at(project, "source_url"));
    add_link(page, "Issues", text_at(project, "issues_url"));
    add_link(page, "Wiki", text_at(project, "wiki_url"));
    add_link(page, "Discord", text_at(project, "discord_url"));
    if (auto source = text_at(project, "source_url"); source.starts_with("https://github.com/")) page.repository = source;
    if (members.is_array()) {
        std::vector<TeamMember> read;
        for (auto const& member : members) {
            if (auto one = read_team_member(member)) read.push_back(std::move(*one));
        }
        std::stable_sort(read.begin(), read.end(),
                         [](TeamMember const& a, TeamMember const& b) { return a.not_owner < b.not_owner; });
        for (auto& member : read) page.members.push_back(std::move(member.username));
    }
    return page;
}

Result<ProjectPage> project_page(SourceProject const& project) {
    switch (project.source) {
        case SourceNumber::Modrinth: {
            auto path = "/project/" + percent_encode(project.id);
            auto answer = TRY(modrinth_get(path));
            // The members only add names: a failed answer leaves them out.
            auto members = modrinth_get(path + "/members");
            return read_project_page(answer, members ? *members : nlohmann::json());
        }
        case SourceNumber::Varneth: {
            refresh_ratings();
            auto index = TRY(mod_index::load_mod_index());
            auto const* found = mod_package::index::find_project(*index, project.id);
            if (!found) return fail("{} isn't in Varneth's registry.", project.id);
            ProjectPage page;
            page.body = found->description.empty() ? found->summary : found->description;
            page.members = found->authors;
            page.categories = found->categories;
            add_link(page, "Source", found->source);
            if (found->source.starts_with("https://github.com/")) page.repository = found->source;
            return page;
        }
        case SourceNumber::CurseForge: break;
    }
    return fail("{} isn't set up.", source_name(project.source));
}

}  // namespace varneth::mod_browser::sources
