#include "support/fake_rust_dist.hpp"

#include <fstream>
#include <stdexcept>

#include "base/digest.hpp"
#include "support/tar_maker.hpp"

namespace varneth::testing {

namespace {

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
    fs::permissions(path, perms);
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
            entry.path = top + "/" + component.name + "/" + file.path;
            entries.push_back(std::move(entry));
        }
        std::string bytes = make_tar(entries);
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
    write_file(dir / ".installed", "1.99.1", fs::perms::owner_read | fs::perms::owner_write);
    return dir;
}

}  // namespace varneth::testing
