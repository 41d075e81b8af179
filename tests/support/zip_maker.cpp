#include "support/zip_maker.hpp"

#include <zip.h>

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

}  // namespace varneth::testing
