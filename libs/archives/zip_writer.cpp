#include "archives/zip_writer.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "archives/zip_library.hpp"
#include "base/files.hpp"

namespace varneth::archives {

namespace {

std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

Result<std::unique_ptr<ZipWriter>> ZipWriter::create() {
    TRY(load_zip_library());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source == nullptr) {
        return fail(error_text(&error));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        return fail(error_text(&error));
    }
    // Kept past zip_close, which would otherwise free it with the archive.
    zip_source_keep(source);
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive, source));
}

Result<std::unique_ptr<ZipWriter>> ZipWriter::create_file(std::filesystem::path const& path) {
    TRY(load_zip_library());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        return fail("{}: {}", path.string(), error_text(&error));
    }
    return std::unique_ptr<ZipWriter>(new ZipWriter(archive, nullptr));
}

ZipWriter::~ZipWriter() {
    if (m_archive != nullptr) {
        zip_discard(m_archive);
    }
    if (m_source != nullptr) {
        zip_source_free(m_source);
    }
}

Result<void> ZipWriter::add_source(std::string_view name, zip_source_t* source) {
    zip_int64_t index = zip_file_add(m_archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(zip_strerror(m_archive));
    }
    auto at = static_cast<zip_uint64_t>(index);
    // 1980-01-01 00:00:00 in DOS form: time 0, date (0 << 9) | (1 << 5) | 1.
    if (zip_set_file_compression(m_archive, at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(m_archive, at, 0, 0x21, 0) != 0 ||
        zip_file_set_external_attributes(m_archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
        return fail(zip_strerror(m_archive));
    }
    return {};
}

Result<void> ZipWriter::add(std::string_view name, std::string bytes) {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    auto const& kept = m_bytes.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(m_archive, kept.data(), kept.size(), 0);
    if (source == nullptr) {
        return fail(zip_strerror(m_archive));
    }
    return add_source(name, source);
}

Result<void> ZipWriter::add_file(std::string_view name, std::filesystem::path const& path) {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    base::UniqueFd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe) {
        return fail(base::path_error(path, errno));
    }
    zip_source_t* source = zip_source_file(m_archive, path.c_str(), 0, -1);
    if (source == nullptr) {
        return fail("{}: {}", path.string(), zip_strerror(m_archive));
    }
    return add_source(name, source);
}

Result<std::string> ZipWriter::finish() {
    if (m_archive == nullptr) {
        return fail("the archive is already finished");
    }
    if (zip_close(m_archive) != 0) {
        std::string text = zip_strerror(m_archive);
        zip_discard(m_archive);
        m_archive = nullptr;
        return fail(text);
    }
    m_archive = nullptr;
    m_bytes.clear();
    if (m_source == nullptr) {
        return std::string();
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_source, &stat) != 0 || zip_source_open(m_source) != 0) {
        return fail(zip_error_strerror(zip_source_error(m_source)));
    }
    std::string bytes(stat.size, '\0');
    zip_int64_t got = zip_source_read(m_source, bytes.data(), bytes.size());
    zip_source_close(m_source);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
        return fail(zip_error_strerror(zip_source_error(m_source)));
    }
    return bytes;
}

}  // namespace varneth::archives
