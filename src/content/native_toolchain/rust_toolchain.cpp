#include "content/native_toolchain/rust_toolchain.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/tree_removal.hpp"
#include "archives/zip_archive.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "game/releases/release_archives.hpp"
#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_toolchain {

namespace {

// FIXME: each digest is to be the SHA-256 of the archive the distribution publishes
// under that name, taken from the archives themselves when the pin's release is
// published; they can't be read where this launcher is built. Until then the
// placeholder is a digest no archive has, and no digest comes from anywhere else (no
// setting, no variable), so every download fails its check and is deleted before any
// of it is unpacked or run. Tests pin archives of their own through `RustToolchains`.
constexpr std::string_view k_unpublished_digest = "0000000000000000000000000000000000000000000000000000000000000000";

std::vector<ToolchainArchive> rust_archives(bool with_mingw) {
    std::vector<ToolchainArchive> archives{
        {"rustc", std::string(k_unpublished_digest), 141'445'153},
        {"cargo", std::string(k_unpublished_digest), 14'520'879},
        {"rust-std", std::string(k_unpublished_digest), 50'361'623},
    };
    if (with_mingw) {
        archives.push_back({"rust-mingw", std::string(k_unpublished_digest), 0});
    }
    return archives;
}

// The two C toolchains of the Windows hosts. FIXME: their digests and lengths are the
// published archives' own, to be pinned with the Rust archives' (see above); until then
// no download passes its check.
CToolchain winlibs_gcc() {
    return {.label = "GCC 16.2.0, MinGW-w64 14.0.0 (WinLibs r3)",
            .url = endpoints::endpoint(endpoints::Endpoint::GithubWeb) +
                   "/brechtsanders/winlibs_mingw/releases/download/16.2.0posix-23.1.3-14.0.0-msvcrt-r3/"
                   "winlibs-x86_64-posix-seh-gcc-16.2.0-mingw-w64msvcrt-14.0.0-r3.zip",
            .sha256 = std::string(k_unpublished_digest),
            .folder = "mingw64",
            .size = 0,
            .kind = CToolchainKind::Gcc};
}

CToolchain llvm_mingw() {
    return {.label = "LLVM-MinGW 23.1.5 (20261104, UCRT)",
            .url = endpoints::endpoint(endpoints::Endpoint::GithubWeb) +
                   "/mstorsjo/llvm-mingw/releases/download/20261104/llvm-mingw-20261104-ucrt-aarch64.zip",
            .sha256 = std::string(k_unpublished_digest),
            .folder = "llvm-mingw",
            .size = 0,
            .kind = CToolchainKind::LlvmMingw};
}

// The programs that make a C toolchain whole, in the order they are looked for.
std::vector<std::string_view> c_toolchain_programs(CToolchainKind kind) {
    if (kind == CToolchainKind::Gcc) {
        return {"gcc"};
    }
    return {"aarch64-w64-mingw32-clang", "aarch64-w64-mingw32-clang++", "llvm-ar",
            "llvm-ranlib", "llvm-dlltool", "aarch64-w64-mingw32-ar", "aarch64-w64-mingw32-windres"};
}

// An entry's name as plain parts, and whether it names a folder; nothing for a name
// that is rooted, climbs out or has a part that is no plain name.
struct ZipEntryPlace {
    std::vector<std::string> parts;
    bool folder = false;
};

std::optional<ZipEntryPlace> zip_entry_place(std::string_view name) {
    ZipEntryPlace place;
    if (name.ends_with('/') || name.ends_with('\\')) {
        place.folder = true;
        name.remove_suffix(1);
    }
    if (name.empty() || name.starts_with('/')) {
        return std::nullopt;
    }
    while (true) {
        auto slash = name.find('/');
        auto part = name.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
            part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        place.parts.emplace_back(part);
        if (slash == std::string_view::npos) {
            return place;
        }
        name.remove_prefix(slash + 1);
    }
}

// Writes one entry at `relative` below `destination`: a folder with its parents, or a
// file (0666 before the umask) with its data, never through a link.
Result<void> write_zip_entry(archives::ZipArchive const& zip, std::size_t index, fs::path const& destination,
                             fs::path const& relative, bool folder) {
    auto target = destination / relative;
    if (folder) {
        return base::create_folders(target, FailureText::ReasonOnly);
    }
    TRY(base::create_folders(target.parent_path(), FailureText::ReasonOnly));
    auto data = zip.read(index, zip.declared_size(index));
    if (!data) {
        return fail("{}: {}", relative.string(), data.error());
    }
    base::UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) {
        return fail("{}: {}", relative.string(), base::system_error_text(errno));
    }
    if (auto written = base::write_all(file.get(), *data); !written) {
        return fail("{}: {}", relative.string(), written.error());
    }
    return {};
}

// The walk both C toolchains share: each entry, after the cancel check, placed by
// `place` (nothing skips it) and written below `destination`.
Result<void> unpack_c_toolchain(fs::path const& zip_path, fs::path const& destination, CancelCheck const& cancelled,
                                std::function<std::optional<fs::path>(std::vector<std::string> const&)> const& place) {
    auto zip = TRY(archives::ZipArchive::open(zip_path));
    for (std::size_t index = 0; index < zip->size(); ++index) {
        if (cancelled) {
            TRY(cancelled());
        }
        auto entry = zip_entry_place(zip->name(index));
        if (!entry) {
            continue;
        }
        auto relative = place(entry->parts);
        if (!relative) {
            continue;
        }
        TRY(write_zip_entry(*zip, index, destination, *relative, entry->folder));
    }
    return {};
}

constexpr std::string_view k_marker = ".installed";

std::string folder_name(ToolchainHost const& host) {
    return std::string(k_rust_version) + "-" + host.triple;
}

std::string step_label(ToolchainArchive const& archive) {
    return "Rust " + std::string(k_rust_version) + " (" + archive.name + ")";
}

// Removes a tree without following links; what can't be removed stays.
void remove_quietly(fs::path const& path) {
    best_effort(base::remove_tree_at(AT_FDCWD, path.string(), path));
}

// The operating system and processor this launcher was built for, in Rust's words.
#if defined(__linux__)
constexpr std::string_view k_host_os_word = "linux";
#elif defined(__APPLE__)
constexpr std::string_view k_host_os_word = "macos";
#elif defined(_WIN32)
constexpr std::string_view k_host_os_word = "windows";
#else
constexpr std::string_view k_host_os_word = "unknown";
#endif
#if defined(__x86_64__)
constexpr std::string_view k_host_cpu_word = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view k_host_cpu_word = "aarch64";
#elif defined(__i386__)
constexpr std::string_view k_host_cpu_word = "x86";
#elif defined(__arm__)
constexpr std::string_view k_host_cpu_word = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view k_host_cpu_word = "riscv64";
#else
constexpr std::string_view k_host_cpu_word = "unknown";
#endif

bool is_regular_file_no_follow(fs::path const& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Entries of one component archive: "{archive top}/{component}/{path}" lands at
// "{path}"; the top's and the component's own files, and the component's manifest,
// are the archive's bookkeeping and are passed over.
std::optional<std::string> toolchain_entry_place(std::string_view entry) {
    std::vector<std::string_view> parts;
    std::string_view rest = entry;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (parts.size() <= 2 || (parts.size() == 3 && parts[2] == "manifest.in")) {
        return std::nullopt;
    }
    std::string placed;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (!placed.empty()) {
            placed += '/';
        }
        placed += parts[i];
    }
    return placed;
}

}  // namespace

std::span<ToolchainHost const> pinned_host_table() {
    static std::vector<ToolchainHost> const table{
        {"aarch64-apple-darwin", rust_archives(false), std::nullopt},
        {"x86_64-apple-darwin", rust_archives(false), std::nullopt},
        {"x86_64-unknown-linux-gnu", rust_archives(false), std::nullopt},
        {"x86_64-pc-windows-gnu", rust_archives(true), winlibs_gcc()},
        {"aarch64-pc-windows-gnullvm", rust_archives(true), llvm_mingw()},
    };
    return table;
}

std::optional<ToolchainHost> pinned_rust_toolchain() {
#if defined(__linux__) && defined(__x86_64__)
    return pinned_host_table()[2];
#else
    return std::nullopt;
#endif
}

RustToolchains RustToolchains::standard() {
    return RustToolchains(native_mods::launcher_home_canonical(), pinned_rust_toolchain(),
                          endpoints::endpoint(endpoints::Endpoint::RustDist) + std::string(k_rust_dist_folder),
                          releases::CodeHost::standard());
}

RustToolchains::RustToolchains(fs::path launcher_home, std::optional<ToolchainHost> host, std::string dist_base,
                               releases::CodeHost code_host)
    : m_launcher_home(std::move(launcher_home)), m_host(std::move(host)), m_dist_base(std::move(dist_base)),
      m_code_host(std::move(code_host)) {}

fs::path RustToolchains::rust_toolchains_dir() const {
    return m_launcher_home / "rust";
}

std::optional<fs::path> RustToolchains::rust_toolchain_dir() const {
    if (!m_host) {
        return std::nullopt;
    }
    return rust_toolchains_dir() / folder_name(*m_host);
}

std::optional<RustToolchain> RustToolchains::installed() const {
    auto dir = rust_toolchain_dir();
    if (!dir || !is_regular_file_no_follow(*dir / k_marker)) {
        return std::nullopt;
    }
    RustToolchain toolchain{*dir, *m_host};
    if (!c_toolchain_complete(toolchain)) {
        return std::nullopt;
    }
    // A link that can't be repaired leaves the toolchain as it is; the compiler then
    // says what it misses.
    best_effort(toolchain_llvm_link(toolchain));
    return toolchain;
}

Result<RustToolchain> RustToolchains::ensure(ToolchainProgress const& progress, CancelCheck const& cancelled) const {
    if (auto found = installed()) {
        return *found;
    }
    if (!m_host) {
        // Words of the platform the launcher was built for, as Rust names them.
        return fail("Native mods need Rust, and the launcher has none for {} {}.", k_host_os_word, k_host_cpu_word);
    }
    fs::path dir = *rust_toolchain_dir();
    fs::path staging = rust_toolchains_dir() / ("." + folder_name(*m_host) + ".partial");
    // A staging folder left by an install that was killed is rebuilt from scratch.
    remove_quietly(staging);
    TRY(base::create_folders(staging, FailureText::ReasonOnly));

    auto const total = static_cast<double>(m_host->archives.size());
    for (std::size_t i = 0; i < m_host->archives.size(); ++i) {
        auto const& archive = m_host->archives[i];
        std::string file_name =
            archive.name + "-" + std::string(k_rust_version) + "-" + m_host->triple + ".tar.gz";
        fs::path archive_path = rust_toolchains_dir() / ("." + file_name);
        std::string url = m_dist_base + "/" + file_name;
        auto step = [&]() -> Result<void> {
            if (cancelled) {
                TRY(cancelled());
            }
            releases::PinnedProgress share{static_cast<double>(i), total, progress};
            TRY(releases::download_pinned_archive(m_code_host, url, file_name, archive.size, archive.sha256, archive_path, share,
                                                  cancelled));
            std::error_code error;
            auto length = fs::file_size(archive_path, error);
            if (error) {
                remove_quietly(archive_path);
                return fail(error.message());
            }
            if (length != archive.size) {
                remove_quietly(archive_path);
                return fail(i18n::tr_with("Rust toolchain archive has {actual} bytes; expected {expected}.",
                                          {{"actual", std::to_string(length)}, {"expected", std::to_string(archive.size)}}));
            }
            auto unpacked = install_rust_toolchain_archive(archive_path, staging, cancelled);
            remove_quietly(archive_path);
            return unpacked;
        };
        if (auto done = step(); !done) {
            remove_quietly(staging);
            if (cancelled) {
                if (auto going = cancelled(); !going) {
                    return fail(going.error());
                }
            }
            return fail("{}: {}", step_label(archive), done.error());
        }
    }
    if (auto const& c = m_host->c_toolchain) {
        // The host's C toolchain joins the same staging folder, checked the same way.
        auto file_name = c->url.substr(c->url.rfind('/') + 1);
        fs::path zip = rust_toolchains_dir() / ("." + file_name);
        auto step = [&]() -> Result<void> {
            if (cancelled) {
                TRY(cancelled());
            }
            releases::PinnedProgress share{total, total + 1, progress};
            TRY(releases::download_pinned_archive(m_code_host, c->url, file_name, c->size, c->sha256, zip, share, cancelled));
            auto unpacked = c->kind == CToolchainKind::Gcc ? unpack_winlibs_archive(zip, staging, cancelled)
                                                           : install_llvm_mingw(zip, staging, cancelled);
            remove_quietly(zip);
            TRY(std::move(unpacked));
            if (!c_toolchain_complete(RustToolchain{staging, *m_host})) {
                return fail(std::string(i18n::tr("the archive lacks programs the toolchain needs")));
            }
            return {};
        }();
        if (!step) {
            remove_quietly(staging);
            if (cancelled) {
                if (auto going = cancelled(); !going) {
                    return fail(going.error());
                }
            }
            return fail("{}: {}", c->label, step.error());
        }
    }
    if (auto linked = toolchain_llvm_link(RustToolchain{staging, *m_host}); !linked) {
        remove_quietly(staging);
        return fail(linked.error());
    }
    TRY(base::write_file_atomic(staging / k_marker, k_rust_version,
                                {.sync_folder = base::SyncFolder::No, .failure_text = FailureText::ReasonOnly}));
    remove_quietly(dir);
    if (std::error_code error; fs::rename(staging, dir, error), error) {
        return fail(error.message());
    }
    if (progress) {
        progress(1.0);
    }
    return RustToolchain{dir, *m_host};
}

Result<void> install_rust_toolchain_archive(fs::path const& archive, fs::path const& staging,
                                            CancelCheck const& cancelled) {
    return releases::unpack_release_archive(archive, archive.filename().string(), staging,
                                            {.place = toolchain_entry_place, .cancelled = cancelled});
}

Result<void> toolchain_llvm_link(RustToolchain const& toolchain) {
    if (!toolchain.host.triple.ends_with("-apple-darwin")) return {};
    constexpr std::string_view k_target = "../../../libLLVM.dylib";
    std::error_code error;
    if (!fs::is_regular_file(toolchain.dir / "lib" / "libLLVM.dylib", error)) return {};
    auto folder = toolchain_target_libdir(toolchain);
    auto link = folder / "libLLVM.dylib";
    if (fs::is_regular_file(link, error)) return {};
    fs::create_directories(folder, error);
    if (error) return fail("{}: {}", folder.string(), error.message());
    fs::remove(link, error);
    fs::create_symlink(k_target, link, error);
    if (error) return fail("{} \u2192 {}: {}", link.string(), k_target, error.message());
    return {};
}

fs::path c_toolchain_bin_dir(RustToolchain const& toolchain) {
    auto const& c = toolchain.host.c_toolchain;
    return toolchain.dir / (c ? c->folder : std::string("mingw64")) / "bin";
}

bool c_toolchain_complete(RustToolchain const& toolchain) {
    auto const& c = toolchain.host.c_toolchain;
    if (!c) {
        return true;
    }
    auto bin = c_toolchain_bin_dir(toolchain);
    return std::ranges::all_of(c_toolchain_programs(c->kind), [&](std::string_view program) {
        std::error_code error;
        return fs::is_regular_file(bin / (std::string(program) + std::string(k_executable_suffix)), error);
    });
}

Result<void> unpack_winlibs_archive(fs::path const& zip, fs::path const& destination, CancelCheck const& cancelled) {
    return unpack_c_toolchain(zip, destination, cancelled, [](std::vector<std::string> const& parts)
                                  -> std::optional<fs::path> {
        if (parts.size() < 2 || parts[0] != "mingw64" || parts[1] == "share") {
            return std::nullopt;
        }
        fs::path path;
        for (auto const& part : parts) {
            path /= part;
        }
        return path;
    });
}

Result<void> install_llvm_mingw(fs::path const& zip, fs::path const& destination, CancelCheck const& cancelled) {
    return unpack_c_toolchain(zip, destination, cancelled, [](std::vector<std::string> const& parts)
                                  -> std::optional<fs::path> {
        // The archive's own top folder (llvm-mingw-20261104-ucrt-aarch64) is dropped.
        std::size_t first = parts.front().starts_with("llvm-mingw") ? 1 : 0;
        if (first == parts.size()) {
            return std::nullopt;
        }
        fs::path path = "llvm-mingw";
        for (std::size_t i = first; i < parts.size(); ++i) {
            path /= parts[i];
        }
        return path;
    });
}

std::optional<RustToolchain> installed_rust_toolchain() {
    return RustToolchains::standard().installed();
}

Result<RustToolchain> ensure_rust_toolchain(ToolchainProgress const& progress, CancelCheck const& cancelled) {
    return RustToolchains::standard().ensure(progress, cancelled);
}

Result<RustToolchain> ensure_pinned_toolchain() {
    return ensure_rust_toolchain({}, native_mods::check_build_cancelled);
}

Result<std::string> rustc_version(RustToolchain const& toolchain) {
    // In the environment of every build's compiler, so what it reports is what builds run.
    auto command = pinned_toolchain_env(toolchain, toolchain_rustc_path(toolchain));
    auto run = base::run_capture({.program = command.program,
                                  .args = {"--version"},
                                  .env = native_mods::tool_environment(command),
                                  .cwd = command.cwd,
                                  .stdin_ = base::Stdio::Null});
    if (!run) {
        return fail("Rust {} doesn't start: {}", k_rust_version, run.error());
    }
    if (!run->status.succeeded()) {
        // What the compiler said is the reason; its exit alone when it said nothing.
        auto said = base::utf8_lossy(base::trim_white_space(run->stderr_text));
        if (said.empty()) {
            said = "rustc " + run->status.describe();
        }
        return fail("Rust {} doesn't start: {}", k_rust_version, said);
    }
    return base::utf8_lossy(base::trim_white_space(run->stdout_text));
}

Result<void> remove_rust_toolchain(fs::path const& launcher_home) {
    for (char const* name : {"rust", "cargo", "tmp"}) {
        fs::path folder = launcher_home / name;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            continue;
        }
        std::error_code error;
        fs::remove_all(folder, error);
        if (error) {
            return fail("{}: {}", folder.string(), error.message());
        }
    }
    return {};
}

}  // namespace varneth::native_toolchain
