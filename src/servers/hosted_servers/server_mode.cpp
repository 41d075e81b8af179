/*
 * Builds the text shown for a stopped server from its game mode. The mode comes from the editor
 * when it holds the same folder and a mode that isn't empty, else from a cache that is filled from
 * `server.toml` on the first question about a folder.
 */
#include "servers/hosted_servers/server_mode.hpp"

#include "base/files.hpp"
#include "base/toml.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::hosted_servers {

namespace fs = std::filesystem;

namespace {

// Compares part by part and drops the empty last part that a trailing slash leaves, so "/srv/a/"
// equals "/srv/a". The disk isn't asked: links and ".." stay unresolved.
bool same_folder(fs::path const& a, fs::path const& b) {
    auto parts = [](fs::path const& path) {
        std::vector<fs::path> out;
        for (auto const& part : path) {
            if (!part.empty()) out.push_back(part);
        }
        return out;
    };
    return parts(a) == parts(b);
}

}  // namespace

std::optional<std::string> read_world_game_mode(fs::path const& server_folder) {
    auto text = base::read_whole_file(server_folder / "server.toml", base::k_record_file_limit);
    if (!text) {
        return std::nullopt;
    }
    auto root = base::toml::parse(*text);
    if (!root) {
        return std::nullopt;
    }
    auto const* world = root->find("world");
    auto const* table = world ? world->value.as_table() : nullptr;
    auto const* mode = table ? table->find("game_mode") : nullptr;
    auto const* value = mode ? mode->value.as_string() : nullptr;
    if (!value) {
        return std::nullopt;
    }
    return *value;
}

std::string ServerModeLabels::stopped_server_label(fs::path const& server_folder,
                                                   std::optional<EditorMode> const& editor) {
    std::optional<std::string> mode;
    if (editor && same_folder(editor->folder, server_folder) && !editor->game_mode.empty()) {
        mode = editor->game_mode;
    } else {
        auto cached = m_modes.find(server_folder);
        // A mode that couldn't be read is cached too, as nothing, so such a folder keeps the label
        // "Stopped" even if a valid file appears later.
        if (cached == m_modes.end()) {
            cached = m_modes.emplace(server_folder, read_world_game_mode(server_folder)).first;
        }
        mode = cached->second;
    }
    if (!mode) {
        return std::string(i18n::tr("Stopped"));
    }
    std::string label = *mode;
    if (*mode == "survival") {
        label = i18n::tr("Survival");
    } else if (*mode == "creative") {
        label = i18n::tr("Creative");
    } else if (*mode == "adventure") {
        label = i18n::tr("Adventure");
    }
    return i18n::tr_with("{mode} · stopped", {{"mode", label}});
}

}  // namespace varneth::hosted_servers
