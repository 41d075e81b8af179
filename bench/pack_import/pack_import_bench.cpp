// Two `.mrpack` imports into a Java instance's home, as `instance import --java` does,
// each in a process of its own so its peak resident memory is the import's alone:
// - a bomb, one 1 GiB entry of zeros (about a megabyte deflated), which must be refused
//   before anything is written; target: under 64 MiB and no file left;
// - a valid pack of 5,000 small override files, timed beside `unzip` of the same
//   archive into a folder of its own (the import also stages each file, syncs it to
//   the disk and moves it into place); target: under 64 MiB.
// The archives are written by hand here.
//   pack-import [FOLDER]   works in FOLDER (default: a new folder under /tmp); removes
//                          what it wrote.
#include "../bench_measure.hpp"

#include <fmt/core.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "content/mod_browser/installs/pack_import.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t k_entry_size = 1ull << 30;

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Entry {
    std::string name;
    std::string data;  // as stored in the archive
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    std::uint64_t offset = 0;
};

// 1 GiB of zeros, deflated a mebibyte at a time: the whole never exists in memory here.
Entry deflated_zeros(std::string name) {
    Entry entry{std::move(name), {}, 0, k_entry_size, 8, 0};
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0');
    std::string out(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t done = 0; done < k_entry_size; done += zeros.size()) {
        crc = crc32(crc, reinterpret_cast<Bytef const*>(zeros.data()), static_cast<uInt>(zeros.size()));
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(zeros.size());
        bool last = done + zeros.size() >= k_entry_size;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            entry.data.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    entry.crc = static_cast<std::uint32_t>(crc);
    return entry;
}

Entry stored(std::string name, std::string data) {
    auto crc = crc32(0, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size()));
    auto size = data.size();
    return Entry{std::move(name), std::move(data), static_cast<std::uint32_t>(crc), size, 0, 0};
}

// A small file deflated whole, as an archiver stores a config file.
Entry deflated(std::string name, std::string const& data) {
    Entry entry{std::move(name), {}, 0, data.size(), 8, 0};
    entry.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size())));
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    entry.data = std::move(out);
    return entry;
}

void write_zip(fs::path const& path, std::vector<Entry> entries) {
    std::string out;
    for (auto& entry : entries) {
        entry.offset = out.size();
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, entry.method, 2);
        put(out, 0, 4);  // time and date
        put(out, entry.crc, 4);
        put(out, entry.data.size(), 4);
        put(out, entry.size, 4);
        put(out, entry.name.size(), 2);
        put(out, 0, 2);
        out += entry.name;
        out += entry.data;
    }
    auto directory = out.size();
    for (auto const& entry : entries) {
        put(out, 0x02014b50, 4);
        put(out, 20, 2);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, entry.method, 2);
        put(out, 0, 4);
        put(out, entry.crc, 4);
        put(out, entry.data.size(), 4);
        put(out, entry.size, 4);
        put(out, entry.name.size(), 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 4);
        put(out, entry.offset, 4);
        out += entry.name;
    }
    auto directory_size = out.size() - directory;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, directory_size, 4);
    put(out, directory, 4);
    put(out, 0, 2);
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace

constexpr int k_file_count = 5000;

std::string const k_index = R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Bench",)"
                            R"( "files": [], "dependencies": {"minecraft": "1.21.4"}})";

// One import alone, in this process: its figures on one line.
int import_pack(fs::path const& folder, std::string const& pack) {
    auto home = folder / (pack + ".home");
    fs::create_directories(home);
    auto before = varneth::bench::max_resident_kib();
    auto start = std::chrono::steady_clock::now();
    auto imported = [&]() -> varneth::Result<varneth::mod_browser::installs::ArchiveImport> {
        auto opened = TRY(varneth::mod_browser::installs::open_mrpack_archive(folder / pack));
        auto plan = TRY(varneth::mod_browser::installs::check_pack_archive(opened, varneth::mod_browser::AnyPath::Yes));
        return varneth::mod_browser::installs::import_pack_archive(opened, plan, home, {});
    }();
    auto seconds = varneth::bench::seconds_since(start);
    auto peak = varneth::bench::max_resident_kib();
    auto peak_text = fmt::format("peak {:.1f} MiB resident ({:.1f} MiB before the import)",
                                 static_cast<double>(peak) / 1024.0, static_cast<double>(before) / 1024.0);
    std::error_code ignored;
    if (pack == "zeros.mrpack") {
        if (imported || fs::exists(home / "config/zeros.bin", ignored)) {
            fmt::print(stderr, "pack import: the 1 GiB bomb was not refused\n");
            return 1;
        }
        fmt::print("pack import, 1 GiB bomb: refused in {:.3f} s, {}: {}\n", seconds, peak_text, imported.error());
        return 0;
    }
    if (!imported) {
        fmt::print(stderr, "pack import: {}\n", imported.error());
        return 1;
    }
    if (imported->files != static_cast<std::size_t>(k_file_count)) {
        fmt::print(stderr, "pack import: {} files landed of {}\n", imported->files, k_file_count);
        return 1;
    }
    fmt::print("pack import, {} files: {:.2f} s, {}\n", k_file_count, seconds, peak_text);
    return 0;
}

// Runs a program to its end: whether it succeeded.
bool run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 1;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--import") {
        return import_pack(argv[2], argv[3]);
    }
    fs::path folder = argc > 1 ? fs::path(argv[1])
                               : fs::temp_directory_path() / fmt::format("varneth-bench-pack-import.{}", ::getpid());
    fs::create_directories(folder);
    write_zip(folder / "zeros.mrpack", {stored("modrinth.index.json", k_index), deflated_zeros("overrides/config/zeros.bin")});
    std::vector<Entry> files{stored("modrinth.index.json", k_index)};
    for (int i = 0; i < k_file_count; ++i) {
        std::string text;
        for (int line = 0; line < 40; ++line) text += fmt::format("option_{}_{} = {}\n", i, line, i * 31 + line);
        files.push_back(deflated(fmt::format("overrides/config/mod{}/settings{}.toml", i % 50, i), text));
    }
    write_zip(folder / "files.mrpack", std::move(files));
    // The writing above took memory of its own; each import is measured without it.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    bool ok = run({self, "--import", folder.string(), "zeros.mrpack"}) &&
              run({self, "--import", folder.string(), "files.mrpack"});
    if (ok) {
        auto start = std::chrono::steady_clock::now();
        if (run({"unzip", "-q", "-o", (folder / "files.mrpack").string(), "-d", (folder / "unzipped").string()})) {
            fmt::print("unzip, {} files: {:.2f} s\n", k_file_count, varneth::bench::seconds_since(start));
        } else {
            fmt::print("unzip, {} files: not run (unzip is not installed, or failed)\n", k_file_count);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
