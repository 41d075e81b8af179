/*
 * Keeps one process-wide list of server folders behind a mutex, shared by noting, copying,
 * forgetting and stopping. Stopping swaps the list out under the lock and sends its requests after
 * letting go of it, so a slow server doesn't hold up other threads that need the list.
 */
#include "servers/hosting/started_servers.hpp"

#include <mutex>

#include "servers/hosting/panel.hpp"
#include "servers/hosting/server_list.hpp"
#include "servers/hosting/server_reads.hpp"

namespace varneth::hosting {

namespace {

struct StartedServers {
    std::mutex mutex;
    std::vector<std::filesystem::path> folders;
};

// The function-local static is made on first use, so a call during another file's static set-up
// already finds the list.
StartedServers& started() {
    static StartedServers s_started;
    return s_started;
}

}  // namespace

void note_started_server(std::filesystem::path const& folder) {
    auto& list = started();
    std::lock_guard lock(list.mutex);
    for (auto const& known : list.folders) {
        if (same_folder(known, folder)) return;
    }
    list.folders.push_back(folder);
}

std::vector<std::filesystem::path> started_servers() {
    auto& list = started();
    std::lock_guard lock(list.mutex);
    return list.folders;
}

void stop_hosted_server() {
    std::vector<std::filesystem::path> folders;
    {
        auto& list = started();
        std::lock_guard lock(list.mutex);
        // The shared list is empty after the swap, so a second call asks no server twice; one
        // noted from here on waits for the next call.
        folders.swap(list.folders);
    }
    for (auto const& folder : folders) {
        // A background server keeps running after the launcher by the user's choice.
        if (background_service_enabled(folder)) continue;
        auto client = server_api_client(folder);
        if (!client) continue;
        // Quitting goes on whatever the server answers.
        best_effort(panel_request(*client, "POST", "/api/v1/stop"));
    }
}

void forget_started_server(std::filesystem::path const& folder) {
    auto& list = started();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.folders, [&](auto const& known) { return same_folder(known, folder); });
}

void forget_hosted_servers() {
    auto& list = started();
    std::lock_guard lock(list.mutex);
    list.folders.clear();
}

}  // namespace varneth::hosting
