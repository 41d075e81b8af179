/*
 * Makes the Rust toolchain in two forms: component archives held in memory for a download test,
 * and folders that look installed. The archives are built whole in the constructor, each with the
 * digest of its bytes, and can then be registered on a server. The installed folders hold either
 * small shell scripts or links to the machine's real Rust. Scripts are shared between archives and
 * folders, so both forms behave alike when run.
 */
#include "support/fake_rust_dist.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/digest.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "support/tar_maker.hpp"

namespace varneth::testing {

namespace {

// Prints the version line whatever it is asked. The single quotes are needed because the line
// holds parentheses, which the shell would read as syntax.
std::string rustc_script() {
    return std::string("#!/bin/sh\necho '") + k_fake_rustc_version + "'\n";
}

std::string const& cargo_script() {
    static std::string const script = "#!/bin/sh\nexit 0\n";
    return script;
}

void write_file(fs::path const& path, std::string const& bytes, fs::perms perms) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    out.close();
    // Replaces the mode outright, so the result doesn't depend on the umask.
    fs::permissions(path, perms);
}

// Where the machine's rustc keeps its standard library, asked of the first rustc found
// on the PATH, then in the user's ~/.cargo/bin.
std::optional<fs::path> find_machine_sysroot() {
    std::vector<fs::path> candidates;
    if (char const* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            auto part = rest.substr(0, colon);
            // Empty parts are skipped: "/a::/b" gives /a/rustc and /b/rustc, and the current
            // folder is not searched.
            if (!part.empty()) {
                candidates.push_back(fs::path(part) / "rustc");
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    passwd const* user = ::getpwuid(::getuid());
    // Taken from the account database and not from HOME, which may point into a test's folder.
    std::string home = user && user->pw_dir ? user->pw_dir : "/";
    candidates.push_back(fs::path(home) / ".cargo/bin/rustc");
    // rustup's proxies find their toolchains through HOME, which a test may have moved.
    std::vector<std::string> env{"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (auto const& rustc : candidates) {
        if (::access(rustc.c_str(), X_OK) != 0) {
            continue;
        }
        auto run = base::run_capture({.program = rustc, .args = {"--print", "sysroot"}, .env = env, .stdin_ = base::Stdio::Null});
        // A candidate that can't run or fails, such as a proxy with no toolchain set up, only
        // passes the turn to the next one.
        if (!run || !run->status.succeeded()) {
            continue;
        }
        fs::path sysroot(std::string(base::trim_white_space(run->stdout_text)));
        // Both programs must be there, since callers link the whole bin folder and expect cargo in
        // it too.
        if (::access((sysroot / "bin/rustc").c_str(), X_OK) == 0 && ::access((sysroot / "bin/cargo").c_str(), X_OK) == 0) {
            return sysroot;
        }
    }
    return std::nullopt;
}

}  // namespace

FakeRustDist::FakeRustDist(std::size_t filler) {
    std::string const version = "1.99.1";
    struct Component {
        std::string name;
        std::vector<TarEntry> files;
    };
    std::string std_lib = std::string("lib/rustlib/") + k_fake_rust_triple + "/lib/";
    std::vector<Component> components{
        {"rustc",
         {{"bin/rustc", rustc_script(), TarEntry::Type::File, 0755},
          {"lib/librustc_driver.so", incompressible_bytes(filler, 1)}}},
        {"cargo", {{"bin/cargo", cargo_script(), TarEntry::Type::File, 0755}, {"share/cargo.dat", incompressible_bytes(filler, 2)}}},
        {"rust-std", {{std_lib + "libstd.rlib", incompressible_bytes(filler, 3)}}},
    };
    for (auto const& component : components) {
        std::string top = component.name + "-" + version + "-" + k_fake_rust_triple;
        std::vector<TarEntry> entries{
            {top, "", TarEntry::Type::Folder, 0755},
            {top + "/install.sh", "#!/bin/sh\n", TarEntry::Type::File, 0755},
            {top + "/components", component.name + "\n"},
            {top + "/" + component.name, "", TarEntry::Type::Folder, 0755},
            {top + "/" + component.name + "/manifest.in", "file:bin/" + component.name + "\n"},
        };
        for (auto const& file : component.files) {
            TarEntry entry = file;
            // Only the path changes; type and mode come with the copy. "bin/rustc" becomes
            // "rustc-1.99.1-x86_64-unknown-linux-gnu/rustc/bin/rustc".
            entry.path = top + "/" + component.name + "/" + file.path;
            entries.push_back(std::move(entry));
        }
        std::string bytes = make_tar(entries);
        // Has to come before the bytes are moved into the archive list, or it would hash a
        // moved-from string.
        std::string sha = base::digest_hex(base::DigestKind::Sha256, bytes);
        m_archives.push_back({component.name, top + ".tar.gz", std::move(bytes), std::move(sha)});
    }
}

void FakeRustDist::serve(CannedServer& server) const {
    for (auto const& archive : m_archives) {
        server.reply(std::string(k_fake_rust_dist_folder) + "/" + archive.file_name, archive.bytes);
    }
}

fs::path install_fake_toolchain(fs::path const& launcher_home) {
    fs::path dir = launcher_home / "rust" / (std::string("1.99.1-") + k_fake_rust_triple);
    write_file(dir / "bin/rustc", rustc_script(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_file(dir / "bin/cargo", cargo_script(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Written last, so the marker appears only once both programs are in place.
    write_file(dir / ".installed", "1.99.1", fs::perms::owner_read | fs::perms::owner_write);
    return dir;
}

std::optional<fs::path> install_machine_toolchain(fs::path const& launcher_home) {
    // Looked up on the first call and kept, a failed search included; later changes to PATH have
    // no effect in this process.
    static std::optional<fs::path> const sysroot = find_machine_sysroot();
    if (!sysroot) {
        return std::nullopt;
    }
    fs::path dir = launcher_home / "rust" / (std::string("1.99.1-") + k_fake_rust_triple);
    // A real folder with links inside, not one link to the sysroot: the marker written below then
    // lands in the launcher's home and not in the machine's own Rust. An existing `bin` or `lib`
    // makes the linking throw.
    fs::create_directories(dir);
    fs::create_directory_symlink(*sysroot / "bin", dir / "bin");
    fs::create_directory_symlink(*sysroot / "lib", dir / "lib");
    write_file(dir / ".installed", "1.99.1", fs::perms::owner_read | fs::perms::owner_write);
    return dir;
}

}  // namespace varneth::testing
