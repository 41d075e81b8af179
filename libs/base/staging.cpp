/*
 * Names, finds and clears staged entries, and carries one staged file from copy to final name. The
 * process number inside the name is what later tells a live entry from a leftover. A StagedFile
 * owns its file as long as its path is non-empty: placing it, moving from it or a failed copy
 * empties the path, and the destructor then removes nothing.
 */
#include "base/staging.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/removed_on_signal.hpp"
#include "base/tree_removal.hpp"
#include "base/write_steps.hpp"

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
    // The end test comes before *end is read. With the prefix in front, "412.pack" gives 412,
    // while "412", "412x.pack", "0.pack" and a number too large for pid_t all give 0.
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

bool is_stale_staging_name(std::string_view name) {
    auto owner = staging_owner(name);
    return owner != 0 && owner != ::getpid() && !process_alive(owner);
}

void remove_stale_staging(std::filesystem::path const& parent) {
    auto names = utf8_entry_names(parent);
    if (!names) {
        return;
    }
    for (auto const& name : *names) {
        if (!is_stale_staging_name(name)) {
            continue;
        }
        struct stat info {};
        // lstat describes a link itself, so a link under a staging name matches neither branch
        // below and stays.
        if (::lstat((parent / name).c_str(), &info) != 0) {
            continue;
        }
        // Left for the next look when it can't go now.
        if (S_ISDIR(info.st_mode)) {
            best_effort(remove_tree_at(AT_FDCWD, (parent / name).string(), parent / name));
        } else if (S_ISREG(info.st_mode)) {
            ::unlink((parent / name).c_str());
        }
    }
}

// m_path is declared first and so is already set when the registration reads it.
StagedFile::StagedFile(std::filesystem::path path)
    : m_path(std::move(path)), m_removed_on_signal(std::make_unique<RemovedOnSignal>(m_path)) {}

// The exchange leaves the source's path empty, so its destructor can't unlink the file that now
// belongs here.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_removed_on_signal(std::move(other.m_removed_on_signal)) {}

StagedFile::~StagedFile() {
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

Result<StagedFile, CopyFailure> StagedFile::copy_of(std::filesystem::path const& source,
                                                   std::filesystem::path const& folder) {
    // Two copies of one process into one folder at once each get a name of their own.
    static std::atomic<unsigned> s_sequence{0};
    // In process 412 the first copy is called ".varneth-staging.412.file.0.part".
    auto path = folder / staging_name(fmt::format("file.{}.part", s_sequence.fetch_add(1)));
    // Registered before the copy is made, so a signal at no moment leaves it behind.
    StagedFile staged(path);
    if (auto copied = copy_file_contents(source, path, {.mode = 0644, .follow = FollowLinks::Yes, .sync = SyncFile::Yes});
        !copied) {
        staged.m_path.clear();
        return tl::unexpected(std::move(copied).error());
    }
    return staged;
}

Result<void, int> StagedFile::place_at(std::filesystem::path const& target) {
    // A failure returns here with the path and the registration untouched, so the file is still
    // removed later unless a further attempt places it.
    TRY(rename_no_replace(m_path, target));
    // Dropped only after the rename: any earlier, and a signal in between would leave the staged
    // file behind.
    m_removed_on_signal.reset();
    m_path.clear();
    return {};
}

}  // namespace varneth::base
