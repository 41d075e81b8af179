/*
 * Keeps the launcher's server list in one JSON file and picks folder names for new servers.
 * Changes go through `change_list`, which takes the lock, loads the entries, lets the caller's
 * edit alter them in memory and saves the whole list before the lock is released. Loading takes no
 * lock, since the file is replaced by a rename and a reader sees either the old list or the new
 * one.
 */
#include "servers/hosting/server_list.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <system_error>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::hosting {

namespace fs = std::filesystem;

namespace {

// Iterating "/srv/a/" yields "/", "srv", "a" and an empty last part, which is dropped so that it
// equals "/srv/a". Links and ".." are not resolved: two spellings through different links count as
// different folders.
std::vector<std::string> folder_parts(fs::path const& path) {
    std::vector<std::string> parts;
    for (auto const& part : path) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

bool exists_as_folder(fs::path const& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Held across one read-modify-write of the list. The list's own rename keeps the
// file whole; the lock keeps two writers from each dropping the other's change.
Result<base::FileLock> lock_list() {
    auto home = data_location::launcher_home();
    TRY(base::create_folders(home, FailureText::ReasonOnly));
    // The lock has its own file because saving replaces `servers.json`, and a lock held on the
    // replaced file would not guard the new one.
    auto lock = TRY(base::FileLock::open(home / "servers.lock", FailureText::ReasonOnly));
    auto held = lock.lock(base::LockMode::Exclusive);
    if (!held) {
        return fail(held.error().text);
    }
    return lock;
}

template <class Edit>
Result<void> change_list(Edit edit) {
    auto lock = TRY(lock_list());
    // Loaded under the lock, or another writer's change made in between would be lost. Loading
    // drops local entries whose folder is gone, so any change also removes those from the file.
    auto entries = load_servers_json();
    edit(entries);
    return save_servers_json(entries);
}

}  // namespace

fs::path servers_json_path() {
    return data_location::launcher_home() / "servers.json";
}

bool same_folder(fs::path const& a, fs::path const& b) {
    return folder_parts(a) == folder_parts(b);
}

std::vector<ServerEntry> load_servers_json() {
    auto text = base::read_whole_file(servers_json_path());
    if (!text || !base::is_valid_utf8(*text)) {
        return {};
    }
    auto entries = hosted_servers::read_server_entries(*text);
    if (!entries) {
        return {};
    }
    std::vector<ServerEntry> kept;
    for (auto& entry : *entries) {
        // A folder on another host can't be checked on this disk, so an entry with a host stays
        // whatever `dir` says.
        if (entry.host || exists_as_folder(entry.dir)) {
            kept.push_back(std::move(entry));
        }
    }
    return kept;
}

// Takes no lock of its own; a caller that changes the list must hold it from the load onwards, as
// `change_list` does.
Result<void> save_servers_json(std::vector<ServerEntry> const& entries) {
    auto home = data_location::launcher_home();
    TRY(base::create_folders(home, FailureText::ReasonOnly));
    auto list = nlohmann::ordered_json::array();
    for (auto const& entry : entries) {
        nlohmann::ordered_json object{{"name", entry.name}, {"dir", entry.dir.string()}};
        if (entry.host) object["host"] = *entry.host;
        list.push_back(std::move(object));
    }
    std::string text;
    // `dump` throws on text that isn't valid UTF-8, which a Linux folder name may contain; the
    // throw becomes a failure before the old file is touched.
    try {
        text = list.dump(2);
    } catch (nlohmann::json::exception const& error) {
        return fail(error.what());
    }
    return base::write_file_atomic(servers_json_path(), text,
                                   {.temp_name = "servers.json.tmp", .failure_text = FailureText::ReasonOnly});
}

Result<void> register_server(ServerEntry const& entry) {
    return change_list([&](std::vector<ServerEntry>& entries) {
        std::erase_if(entries, [&](ServerEntry const& listed) {
            // The host is compared too, so the same path on another machine remains a separate
            // entry.
            return listed.host == entry.host && same_folder(listed.dir, entry.dir);
        });
        entries.push_back(entry);
    });
}

Result<void> unregister_server(fs::path const& folder) {
    return change_list([&](std::vector<ServerEntry>& entries) {
        std::erase_if(entries,
                      [&](ServerEntry const& listed) { return !listed.host && same_folder(listed.dir, folder); });
    });
}

// For example "Café 2!" becomes "caf-2-" in the loop, with "é" and the space sharing one dash, and
// "caf-2" once the ends are cut.
std::string server_folder_slug(std::string_view name) {
    auto trimmed = base::trim_white_space(name);
    std::string slug;
    for (std::size_t i = 0; i < trimmed.size();) {
        auto c = static_cast<unsigned char>(trimmed[i]);
        if (std::isalnum(c) && c < 0x80) {
            slug.push_back(static_cast<char>(std::tolower(c)));
            ++i;
            continue;
        }
        if (slug.empty() || slug.back() != '-') slug.push_back('-');
        // A character beyond ASCII gives one dash, whatever its length in bytes.
        ++i;
        while (i < trimmed.size() && (static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80) ++i;
    }
    auto first = slug.find_first_not_of('-');
    if (first == std::string::npos) {
        return "server";
    }
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

fs::path new_server_folder(std::string_view name) {
    auto base = data_location::launcher_home() / "servers";
    auto slug = server_folder_slug(name);
    auto taken = [](fs::path const& path) {
        // A dangling link counts as free: following it finds nothing.
        std::error_code error;
        return fs::exists(path, error);
    };
    if (!taken(base / slug)) {
        return base / slug;
    }
    // Counting starts at 2 since the plain name is the first, and takes the lowest number not in
    // use, so the number of a deleted folder is given out again.
    for (int counter = 2;; ++counter) {
        auto candidate = base / (slug + "-" + std::to_string(counter));
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace varneth::hosting
