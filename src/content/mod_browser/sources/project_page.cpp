// A project's own page as the browser shows it: its long description, links, members,
// counts and categories, from Modrinth's project and members answers or from the own
// index's record. Only https addresses are kept as links.
#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "content/mod_browser/project_details.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/mod_index/mod_index.hpp"
#include "services/endpoints/endpoints.hpp"

namespace varneth::mod_browser::sources {

namespace {

// Gives an empty string for a missing key, for a value of another type such as null or a number,
// and when `object` is no JSON object at all. read_project_page leans on the last case for
// donation entries, which may be of any type.
std::string text_at(nlohmann::json const& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void add_link(ProjectPage& page, std::string label, std::string const& address) {
    if (address.starts_with("https://") && address.size() > 8) page.links.emplace_back(std::move(label), address);
}

constexpr std::string_view k_registries_may = "add blocks, items, mob effects and entity types to your worlds";

// What a registry version may do, one text per capability it names.
std::vector<std::string> may_texts(mod_package::index::VersionCapabilities const& capabilities) {
    std::vector<std::string> texts;
    for (auto capability : capabilities.known) {
        // Registries is the one capability with a text here, so the list can be empty though
        // `known` isn't.
        if (capability == mod_package::index::Capability::Registries) texts.emplace_back(k_registries_may);
    }
    return texts;
}

}  // namespace

std::string own_index_page_body(mod_package::index::Index const& index, mod_package::index::Project const& project) {
    auto body = project.description;
    if (project.versions.empty()) return body;
    // front() needs the empty check above. The first version alone speaks for the project.
    auto const& first = project.versions.front();
    if (!first.capabilities.known.empty() || !first.capabilities.unknown.empty()) {
        body += "\n\n## What it may do\n\n";
        for (auto const& may : may_texts(first.capabilities)) body += "- May " + may + "\n";
    }
    if (!first.requirements.empty()) {
        body += "\n\n## Its mods\n\nInstalled with it into its own profile, each checked:\n\n";
        for (auto const& requirement : first.requirements) {
            auto const* needed = mod_package::index::find_project(index, requirement.id);
            // A requirement that can't be resolved, by id here or by version below, is left off
            // the list instead of failing the page.
            if (!needed) continue;
            auto version = std::ranges::find_if(needed->versions, [&](mod_package::index::Version const& each) {
                return each.version == requirement.version;
            });
            if (version == needed->versions.end()) continue;
            auto mays = may_texts(version->capabilities);
            std::string may;
            // The first text brings ": may " and later ones ", ", so texts a and b end the line in
            // ": may a, b"; with no text the line ends after the version.
            for (auto const& text : mays) may += (may.empty() ? ": may " : ", ") + text;
            body += "- " + needed->name + " " + version->version + may + "\n";
        }
    }
    return body;
}

// Reads each field on its own: one that is missing or of the wrong type keeps its default and
// doesn't spoil the rest. find gives end() on JSON that is no object, so an array or null as
// `project` yields an empty page.
ProjectPage read_project_page(nlohmann::json const& project, nlohmann::json const& members) {
    ProjectPage page;
    page.body = text_at(project, "body");
    page.updated = text_at(project, "updated");
    // A negative or fractional count isn't unsigned and leaves 0.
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
    if (auto donations = project.find("donation_urls"); donations != project.end() && donations->is_array()) {
        for (auto const& donation : *donations) {
            add_link(page, "Donate (" + text_at(donation, "platform") + ")", text_at(donation, "url"));
        }
    }
    // Kept as written, a deeper path included, while a registry project's address goes through
    // canonical_repo_url.
    if (auto source = text_at(project, "source_url"); source.starts_with("https://github.com/")) page.repository = source;
    if (members.is_array()) {
        // The page keeps only names, but the order needs to know who owns the project, so whole
        // records are gathered and sorted first.
        std::vector<TeamMember> read;
        for (auto const& member : members) {
            if (auto one = read_team_member(member)) read.push_back(std::move(*one));
        }
        // Owners first, then by name byte for byte.
        std::sort(read.begin(), read.end(), [](TeamMember const& a, TeamMember const& b) {
            return std::tie(a.not_owner, a.username) < std::tie(b.not_owner, b.username);
        });
        for (auto& member : read) page.members.push_back(std::move(member.username));
    }
    return page;
}

Result<ProjectPage> project_page(SourceProject const& project) {
    switch (project.source) {
        case SourceNumber::Modrinth: {
            // Encoding keeps a "/" or "?" in the id from changing the request's path.
            auto path = "/project/" + percent_encode_unreserved(project.id);
            auto answer = TRY(modrinth_get(path));
            // The members only add names: a failed answer leaves them out.
            auto members = modrinth_get(path + "/members");
            return read_project_page(answer, members ? *members : nlohmann::json());
        }
        case SourceNumber::Varneth: {
            // Loads the ratings table if it is due, which may block. Nothing of it goes into this
            // page: it shows through rating_of.
            refresh_ratings();
            auto index = TRY(mod_index::load_mod_index());
            // `found` points into the index, so `index` has to stay alive until the page is
            // filled.
            auto const* found = mod_package::index::find_project(*index, project.id);
            if (!found) return fail("{} isn't in Varneth's registry.", project.title);
            ProjectPage page;
            page.body = own_index_page_body(*index, *found);
            page.members = found->authors;
            page.categories = found->categories;
            if (!found->versions.empty()) page.updated = found->versions.back().published;
            add_link(page, "Source", found->source);
            add_link(page, "Page", project.page_url);
            add_link(page, "Report", endpoints::endpoint(endpoints::Endpoint::GithubWeb) +
                                         "/varneth-labs/varneth-mods/issues/new?template=report.yml&title=" + found->id);
            // Stays unset when the source names no repository of the code host; the Source link
            // can still be there.
            if (auto repository = canonical_repo_url(found->source)) page.repository = *repository;
            return page;
        }
        // Leaves the switch for the failure below.
        case SourceNumber::CurseForge: break;
    }
    return fail("{} isn't set up.", source_name(project.source));
}

}  // namespace varneth::mod_browser::sources
