#include "support/zip_maker.hpp"

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace varneth::testing {

void make_zip(std::filesystem::path const& path,
              std::vector<std::pair<std::string, std::string>> const& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        throw std::runtime_error("make_zip: cannot create " + path.string());
    }
    for (auto const& [name, bytes] : entries) {
        // The buffer is read at zip_close; `entries` outlives it.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, 0) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("make_zip: cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("make_zip: cannot write " + path.string());
    }
}

namespace {

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Rewrites the uncompressed size of the entry `name` in its local header and in the
// central directory.
void declare_size(std::string& bytes, std::string const& name, std::uint32_t size) {
    auto matches = [&](std::size_t at, std::size_t name_at) {
        return at + name_at + name.size() <= bytes.size() &&
               std::memcmp(bytes.data() + at + name_at, name.data(), name.size()) == 0;
    };
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, "PK\x03\x04", 4) == 0 &&
            static_cast<unsigned char>(bytes[at + 26]) + 256u * static_cast<unsigned char>(bytes[at + 27]) == name.size() &&
            matches(at, 30)) {
            put_u32(bytes, at + 22, size);
        } else if (std::memcmp(bytes.data() + at, "PK\x01\x02", 4) == 0 &&
                   static_cast<unsigned char>(bytes[at + 28]) + 256u * static_cast<unsigned char>(bytes[at + 29]) ==
                       name.size() &&
                   matches(at, 46)) {
            put_u32(bytes, at + 24, size);
        }
    }
}

}  // namespace

void make_zip_entries(std::filesystem::path const& path, std::vector<ZipEntry> const& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        throw std::runtime_error("make_zip: cannot create " + path.string());
    }
    for (auto const& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        bool ok = index >= 0 &&
                  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                           entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0 &&
                  (!entry.mode || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                                   ZIP_OPSYS_UNIX, *entry.mode << 16) == 0);
        if (!ok) {
            if (index < 0) {
                zip_source_free(source);
            }
            zip_discard(archive);
            throw std::runtime_error("make_zip: cannot add " + entry.name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("make_zip: cannot write " + path.string());
    }
    bool lying = false;
    for (auto const& entry : entries) {
        lying = lying || entry.declared_size.has_value();
    }
    if (!lying) {
        return;
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (auto const& entry : entries) {
        if (entry.declared_size) {
            declare_size(bytes, entry.name, *entry.declared_size);
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {

void put_le(std::string& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// One MiB of zeros deflated and flushed whole, so the same bytes may follow themselves:
// each copy stands alone, ending on a byte boundary with its dictionary reset.
std::string deflated_mebibyte_of_zeros() {
    std::string zeros(std::size_t{1} << 20, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("make_zip_bomb: deflateInit2");
    }
    std::string out(deflateBound(&stream, zeros.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int code = deflate(&stream, Z_FULL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (code != Z_OK || stream.avail_in != 0) {
        throw std::runtime_error("make_zip_bomb: deflate");
    }
    return out;
}

}  // namespace

std::string incompressible_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = 1;
    for (auto& byte : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<char>(state >> 56);
    }
    return bytes;
}

void make_zip_bomb(std::filesystem::path const& path, std::vector<BombEntry> const& entries) {
    constexpr std::uint64_t k_mebibyte = std::uint64_t{1} << 20;
    std::string const piece = deflated_mebibyte_of_zeros();
    std::string const zeros(k_mebibyte, '\0');
    auto const piece_crc = crc32(0, reinterpret_cast<Bytef const*>(zeros.data()), static_cast<uInt>(k_mebibyte));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string directory;
    std::uint64_t offset = 0;
    for (auto const& entry : entries) {
        bool deflated = entry.zeros > 0;
        if (deflated && (entry.zeros % k_mebibyte != 0 || entry.zeros >= (std::uint64_t{1} << 32))) {
            throw std::runtime_error("make_zip_bomb: zeros are whole MiB below 4 GiB");
        }
        std::uint64_t size = deflated ? entry.zeros : entry.bytes.size();
        std::uint64_t pieces = entry.zeros / k_mebibyte;
        // The deflated pieces, then one empty final block.
        std::uint64_t packed = deflated ? pieces * piece.size() + 2 : entry.bytes.size();
        uLong crc = crc32(0, nullptr, 0);
        if (deflated) {
            for (std::uint64_t i = 0; i < pieces; ++i) crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(k_mebibyte));
        } else {
            crc = crc32(crc, reinterpret_cast<Bytef const*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size()));
        }
        std::uint64_t shown_size = entry.declared.value_or(static_cast<std::uint32_t>(size));
        std::uint64_t shown_packed = entry.declared_packed.value_or(static_cast<std::uint32_t>(packed));
        auto common = [&](std::string& header) {
            put_le(header, 20, 2);                // version needed
            put_le(header, 0, 2);                 // flags
            put_le(header, deflated ? 8 : 0, 2);  // method
            put_le(header, 0, 2);                 // time
            put_le(header, 0x21, 2);              // 1980-01-01
            put_le(header, crc, 4);
            put_le(header, shown_packed, 4);
            put_le(header, shown_size, 4);
            put_le(header, entry.name.size(), 2);
            put_le(header, 0, 2);                 // extra
        };
        std::string local;
        put_le(local, 0x04034b50, 4);
        common(local);
        local += entry.name;
        out << local;
        if (deflated) {
            for (std::uint64_t i = 0; i < pieces; ++i) out << piece;
            out.write("\x03\x00", 2);
        } else {
            out << entry.bytes;
        }
        put_le(directory, 0x02014b50, 4);
        put_le(directory, (3u << 8) | 20, 2);  // made on Unix
        common(directory);
        put_le(directory, 0, 2);               // comment
        put_le(directory, 0, 2);               // disk
        put_le(directory, 0, 2);               // internal attributes
        put_le(directory, std::uint64_t{0100644} << 16, 4);
        put_le(directory, offset, 4);
        directory += entry.name;
        offset += local.size() + packed;
    }
    std::string end;
    put_le(end, 0x06054b50, 4);
    put_le(end, 0, 2);
    put_le(end, 0, 2);
    put_le(end, entries.size(), 2);
    put_le(end, entries.size(), 2);
    put_le(end, directory.size(), 4);
    put_le(end, offset, 4);
    put_le(end, 0, 2);
    out << directory << end;
    if (!out) {
        throw std::runtime_error("make_zip_bomb: cannot write " + path.string());
    }
}

}  // namespace varneth::testing
