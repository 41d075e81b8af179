#include "base/staging.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/tree_removal.hpp"

namespace varneth::base {

namespace {

constexpr std::string_view k_prefix = ".varneth-staging.";

// The process number a staging name carries; 0 for any other name.
pid_t staging_owner(std::string_view name) {
    if (!name.starts_with(k_prefix)) {
        return 0;
    }
    name.remove_prefix(k_prefix.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() + name.size() || *end != '.' || pid <= 0) {
        return 0;
    }
    return pid;
}

}  // namespace

std::string staging_name(std::string_view final_name) {
    return fmt::format("{}{}.{}", k_prefix, ::getpid(), final_name);
}

bool is_staging_name(std::string_view name) {
    return staging_owner(name) != 0;
}

void remove_stale_staging(std::filesystem::path const& parent) {
    auto names = utf8_entry_names(parent);
    if (!names) {
        return;
    }
    for (auto const& name : *names) {
        auto owner = staging_owner(name);
        if (owner == 0 || owner == ::getpid() || process_alive(owner)) {
            continue;
        }
        struct stat info {};
        if (::lstat((parent / name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            continue;
        }
        // Left for the next look when it can't go now.
        best_effort(remove_tree_at(AT_FDCWD, (parent / name).string(), parent / name));
    }
}

}  // namespace varneth::base
