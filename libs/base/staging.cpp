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

StagedFile::StagedFile(std::filesystem::path path)
    : m_path(std::move(path)), m_removed_on_signal(std::make_unique<RemovedOnSignal>(m_path)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_removed_on_signal(std::move(other.m_removed_on_signal)) {}

StagedFile::~StagedFile() {
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

Result<StagedFile> StagedFile::copy_of(std::filesystem::path const& source, std::filesystem::path const& folder) {
    auto in = TRY(open_regular_file(source, FailureText::ReasonOnly));
    // Two copies of one process into one folder at once each get a name of their own.
    static std::atomic<unsigned> s_sequence{0};
    // The source's extension is kept, as readers that tell a file's kind by it see the copy.
    auto extension = source.extension().string();
    if (extension.size() > 16) extension.clear();
    auto path = folder / staging_name(fmt::format("file.{}{}", s_sequence.fetch_add(1), extension));
    auto out = create_new_file(path, 0644);
    if (!out) {
        // The hidden name means nothing to the user: the reason alone, as for the writes.
        std::string_view why = out.error();
        if (auto named = path.string() + ": "; why.starts_with(named)) why.remove_prefix(named.size());
        return fail(std::string(why));
    }
    StagedFile staged(std::move(path));
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(system_error_text(errno));
        if (got == 0) break;
        TRY(write_all(out->get(), std::string_view(buffer, static_cast<std::size_t>(got))));
    }
    if (::fsync(out->get()) != 0 || ::close(out->release()) != 0) {
        return fail(system_error_text(errno));
    }
    return staged;
}

Result<void, int> StagedFile::place_at(std::filesystem::path const& target) {
    TRY(rename_no_replace(m_path, target));
    m_removed_on_signal.reset();
    m_path.clear();
    return {};
}

}  // namespace varneth::base
