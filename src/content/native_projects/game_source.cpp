#include "content/native_projects/game_source.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "archives/archive_library.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/pipe_write.hpp"
#include "base/relative_path.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "game/leases/storage_error.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

void remove_source_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string larger_than(std::uint64_t limit) {
    return i18n::tr_with("The source archive is larger than {size}.",
                         {{"size", native_mods::megabytes_label(limit)}});
}

std::string outside() {
    return std::string(i18n::tr("The source archive contains a path outside its folder."));
}

struct ReaderFree {
    archives::ArchiveLibrary const* library;
    void operator()(archive* reader) const { library->read_free(reader); }
};

// Regular files and folders of the tar read from `in`, each inside `destination`; the
// rest skipped.
Result<void> unpack_entries(int in, fs::path const& destination, std::uint64_t limit, StopCheck const& stop) {
    auto const& library = *TRY(archives::archive_library());
    std::unique_ptr<archive, ReaderFree> reader(library.read_new(), {&library});
    if (!reader) {
        return fail(i18n::tr_with("Could not unpack the source: {error}",
                                  {{"error", base::system_error_text(ENOMEM)}}));
    }
    library.read_support_filter_gzip(reader.get());
    library.read_support_format_tar(reader.get());
    library.read_support_format_gnutar(reader.get());
    auto interrupted = [&] {
        char const* why = library.error_string(reader.get());
        return fail(i18n::tr_with("Source interrupted: {error}", {{"error", why ? why : "unreadable archive"}}));
    };
    if (library.read_open_fd(reader.get(), in, 32 * 1024) != ARCHIVE_OK) {
        return interrupted();
    }
    std::uint64_t unpacked = 0;
    while (true) {
        if (stop) {
            TRY(stop());
        }
        archive_entry* entry = nullptr;
        int status = library.read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status < ARCHIVE_WARN) {
            return interrupted();
        }
        mode_t type = library.entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || library.entry_hardlink(entry) != nullptr) {
            continue;
        }
        char const* raw = library.entry_pathname(entry);
        std::string name = raw ? raw : "";
        auto relative = base::RelativePath::parse(name);
        if (!relative || name.starts_with('/')) {
            return fail(outside());
        }
        if (relative->text().empty()) {
            continue;
        }
        auto target = relative->under(destination);
        std::error_code error;
        if (type == AE_IFDIR) {
            fs::create_directories(target, error);
            if (error) {
                return fail(i18n::tr_with("Could not unpack the source: {error}", {{"error", error.message()}}));
            }
            continue;
        }
        fs::create_directories(target.parent_path(), error);
        // Nothing in the folder is a link (links are never written), so no write below
        // leaves it; O_NOFOLLOW keeps it so for the file itself.
        base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                                  (library.entry_perm(entry) & 0111) ? 0755 : 0644));
        if (error || out.get() < 0) {
            return fail(i18n::tr_with("Could not unpack the source: {error}",
                                      {{"error", error ? error.message() : base::system_error_text(errno)}}));
        }
        while (true) {
            void const* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int read = library.read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF) {
                break;
            }
            if (read < ARCHIVE_WARN) {
                return interrupted();
            }
            unpacked += size;
            if (unpacked > limit) {
                return fail(larger_than(limit));
            }
            if (::lseek(out.get(), offset, SEEK_SET) < 0) {
                return fail(i18n::tr_with("Could not unpack the source: {error}",
                                          {{"error", base::system_error_text(errno)}}));
            }
            if (auto written = base::write_all(out.get(), std::string_view(static_cast<char const*>(block), size));
                !written) {
                return fail(i18n::tr_with("Could not unpack the source: {error}", {{"error", written.error()}}));
            }
        }
    }
}

// A receiver that asks `stop` before every block and fails with `too_large` past
// `limit` bytes, the reason kept in `failure`; `sink` takes each block and may end the
// transfer by answering false.
http::BodyReceiver capped_receiver(std::uint64_t limit, std::string too_large, StopCheck const& stop,
                                   std::optional<std::string>& failure,
                                   std::function<bool(std::string_view)> sink) {
    http::BodyReceiver receiver;
    receiver.on_head = [](http::Response const&) { return true; };
    receiver.on_chunk = [limit, too_large = std::move(too_large), &stop, &failure, sink = std::move(sink),
                         received = std::uint64_t(0)](std::string_view chunk) mutable {
        if (auto stopped = stop ? stop() : Result<void>(); !stopped) {
            failure = stopped.error();
            return false;
        }
        received += chunk.size();
        if (received > limit) {
            failure = too_large;
            return false;
        }
        return sink(chunk);
    };
    return receiver;
}

// What is left in the pipe once the archive has ended (the tar's padding, the gzip
// trailer), read away so that the download finishes on its own and its own outcome
// counts; the download's cap bounds it.
void drain(int in) {
    std::array<char, 32 * 1024> buffer;
    while (true) {
        auto got = ::read(in, buffer.data(), buffer.size());
        if (got > 0 || (got < 0 && errno == EINTR)) {
            continue;
        }
        return;
    }
}

// The body at `url` unpacked while it arrives: the download writes into a pipe on a
// thread of its own and the unpacker reads the other end here, so the archive never
// lies on disk. A code host's archive of a commit has no digest to check it against
// before unpacking; what keeps it harmless is the unpacker's own rules. The download's
// own failure (its answer, the stop, the cap) is reported before the unpacker's, which
// then only saw the stream end early; a download ended because the unpacker stopped
// reading reports the unpacker's failure.
Result<void> stream_into(releases::CodeHost const& host, std::string const& url, fs::path const& destination,
                         std::uint64_t limit, StopCheck const& stop) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return fail(i18n::tr_with("Could not unpack the source: {error}",
                                  {{"error", base::system_error_text(errno)}}));
    }
    base::UniqueFd reading(ends[0]);
    base::UniqueFd writing(ends[1]);
    std::optional<std::string> failure;
    bool unread = false;
    Result<http::Response> answered = fail(std::string());
    Result<void> unpacked;
    {
        std::jthread download([&] {
            auto receiver = capped_receiver(limit, larger_than(limit), stop, failure, [&](std::string_view chunk) {
                unread = !base::write_to_pipe(writing.get(), chunk);
                return !unread;
            });
            answered = releases::release_by_url(host, url, receiver);
            // The unpacker then sees the end of the stream.
            writing.reset();
        });
        unpacked = unpack_entries(reading.get(), destination, limit, stop);
        if (unpacked) {
            drain(reading.get());
        }
        // A download still writing meets a closed pipe and ends.
        reading.reset();
    }
    if (failure) {
        return fail(std::move(*failure));
    }
    if (!answered && !unread) {
        return fail(answered.error());
    }
    return unpacked;
}

}  // namespace

Result<std::optional<std::string>> download_capped(releases::CodeHost const& host, std::string const& url,
                                                   fs::path const& file, std::uint64_t limit,
                                                   std::string const& too_large, StopCheck const& stop) {
    auto out = TRY(base::create_new_file(file, 0600));
    base::Hasher hasher(base::DigestKind::Sha256);
    std::optional<std::string> failure;
    auto receiver = capped_receiver(limit, too_large, stop, failure, [&](std::string_view chunk) {
        hasher.update(chunk);
        if (auto written = base::write_all(out.get(), chunk); !written) {
            failure = written.error();
            return false;
        }
        return true;
    });
    auto answered = releases::release_by_url(host, url, receiver);
    if (failure) {
        return fail(std::move(*failure));
    }
    if (!answered) {
        if (answered.error() == url + " answered 404") {
            return std::optional<std::string>();
        }
        return fail(answered.error());
    }
    return std::optional<std::string>(hasher.finish_hex());
}

GameSourcePlace GameSourcePlace::standard() {
    return {releases::CodeHost::standard(), endpoints::endpoint(endpoints::Endpoint::GithubCodeload)};
}

bool is_commit_id(std::string_view text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

Result<fs::path> unpack_source_archive(releases::CodeHost const& host, std::string const& url,
                                       fs::path const& destination, std::uint64_t limit, StopCheck const& stop) {
    if (stop) {
        TRY(stop());
    }
    remove_source_quietly(destination);
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        return fail(error.message());
    }
    auto unpack = [&]() -> Result<fs::path> {
        TRY(stream_into(host, url, destination, limit, stop));
        for (fs::directory_iterator it(destination, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(error)) {
                return it->path();
            }
        }
        if (error) {
            return fail(error.message());
        }
        return fail(std::string("The source archive is empty."));
    };
    auto top = unpack();
    if (!top) {
        remove_source_quietly(destination);
        // A stop wins over whatever the stop itself broke.
        if (stop) {
            TRY(stop());
        }
    }
    return top;
}

Result<fs::path> fetch_game_source(GameSourcePlace const& place, std::string_view commit, StopCheck const& stop) {
    if (!is_commit_id(commit)) {
        return fail("{} is not a commit id", commit);
    }
    auto root = native_mods::native_folder() / "source";
    auto source = root / std::string(commit);
    // The native cache's clean-up keeps a commit's source by its last use.
    auto used = [&]() -> Result<fs::path> {
        if (auto marked = leases::touch_last_used(source); !marked) {
            return fail(leases::native_cache_error_text(marked.error()));
        }
        return source;
    };
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(source / ".varneth-revision", error))) {
        return used();
    }
    auto partial = root / fmt::format(".{}.partial", commit);
    auto top = TRY(unpack_source_archive(place.host, fmt::format("{}/{}/tar.gz/{}", place.archive_base, releases::k_product_repository, commit), partial,
                                         k_game_source_limit, stop));
    TRY(base::write_file_atomic(top / ".varneth-revision", commit));
    remove_source_quietly(source);
    fs::rename(top, source, error);
    if (error) {
        return fail(error.message());
    }
    remove_source_quietly(partial);
    return used();
}

}  // namespace varneth::native_projects
