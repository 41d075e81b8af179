// The memory a `.mrpack` import takes when its overrides hold one 1 GiB entry (zeros,
// about a megabyte deflated): the archive is written by hand here, then imported into a
// Java instance's home as `instance import --java` does, in a process of its own so its
// peak resident memory is the import's alone. Target: under 64 MiB, since entries are
// unpacked in pieces and never held whole.
//   pack-import [FOLDER]   works in FOLDER (default: a new folder under /tmp), which
//                          must have room for the 1 GiB file; removes what it wrote.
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

// The import alone, in this process: its figures on one line.
int import_pack(fs::path const& folder) {
    auto before = varneth::bench::max_resident_kib();
    auto start = std::chrono::steady_clock::now();
    auto imported = varneth::mod_browser::installs::import_pack_archive(folder / "zeros.mrpack", folder / "home", {},
                                                                        varneth::mod_browser::AnyPath::Yes);
    auto seconds = varneth::bench::seconds_since(start);
    auto peak = varneth::bench::max_resident_kib();
    if (!imported) {
        fmt::print(stderr, "pack import: {}\n", imported.error());
        return 1;
    }
    if (auto size = fs::file_size(folder / "home/config/zeros.bin"); size != k_entry_size) {
        fmt::print(stderr, "pack import: the entry landed with {} bytes\n", size);
        return 1;
    }
    fmt::print("pack import, 1 GiB entry: {:.2f} s, peak {:.1f} MiB resident ({:.1f} MiB before the import)\n",
               seconds, static_cast<double>(peak) / 1024.0, static_cast<double>(before) / 1024.0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--import") {
        return import_pack(argv[2]);
    }
    fs::path folder = argc > 1 ? fs::path(argv[1])
                               : fs::temp_directory_path() / fmt::format("varneth-bench-pack-import.{}", ::getpid());
    fs::create_directories(folder / "home");
    write_zip(folder / "zeros.mrpack",
              {stored("modrinth.index.json",
                      R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Zeros",)"
                      R"( "files": [], "dependencies": {"minecraft": "1.21.4"}})"),
               deflated_zeros("overrides/config/zeros.bin")});
    // The writing above took memory of its own; the import is measured without it.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = "--import";
    std::string where = folder.string();
    char* child_argv[] = {self.data(), flag.data(), where.data(), nullptr};
    pid_t child = 0;
    int status = 1;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, child_argv, environ) != 0 ||
        ::waitpid(child, &status, 0) != child) {
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
