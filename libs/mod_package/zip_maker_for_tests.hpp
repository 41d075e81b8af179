// Writes small ZIP archives for tests, entry by entry in the order given, with names
// stored byte for byte. Failures throw, which fails the test that asked.
// Thread rule: any thread. Include from test files only: it pulls in libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varneth::testing {

inline void make_zip(std::filesystem::path const& path,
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

}  // namespace varneth::testing
