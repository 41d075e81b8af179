/*
 * Streams the body of one request into a checked file and turns the result into the wording each
 * caller wants. Both public functions go through download_into, which begins the file on the first
 * piece, appends the rest, and finishes it only after the request has ended well. It marks each
 * failure as the request's or the file's, so that download_checked can put the address before file
 * failures alone, while download_modrinth_jar passes both texts on bare.
 */
#include "content/port/downloads/jar_download.hpp"

#include <fmt/core.h>

namespace varneth::port::downloads {

using port_pack::CheckedFile;
using port_pack::Placement;

namespace fs = std::filesystem;

namespace {

enum class Fault { Request, File };

struct DownloadFailure {
    Fault fault;
    std::string text;
};

// The common road: the request's own failures stay apart from those of the file, which
// the two forms word differently.
Result<FetchEnd, DownloadFailure> download_into(std::string_view url, std::optional<std::string_view> expected,
                                                base::DigestKind digest, fs::path const& destination,
                                                Placement placement, std::span<std::string const> allowed_hosts,
                                                Fetch const& fetch) {
    if (!fetch) {
        return tl::unexpected(DownloadFailure{Fault::Request, fmt::format("{}: this run was given no way to download", url)});
    }
    // Stays empty until a piece arrives, so a 404 or a refused address begins no file beside the
    // destination.
    std::optional<CheckedFile> file;
    // Kept outside the sink because the fetch hands a sink failure back as its own; from `fetched`
    // alone the two kinds couldn't be told apart.
    std::optional<std::string> file_failure;
    auto fetched = fetch(url, allowed_hosts, [&](std::string_view piece) -> Result<void> {
        if (!file) {
            auto begun = CheckedFile::begin(destination, digest);
            if (!begun) {
                file_failure = begun.error();
                return fail(begun.error());
            }
            file.emplace(std::move(*begun));
        }
        auto appended = file->append(piece);
        if (!appended) {
            file_failure = appended.error();
        }
        return appended;
    });
    // Tested before `fetched`: a failed write makes both of them fail, and the other order would
    // mark it as Fault::Request, so download_checked would leave out the address.
    if (file_failure) {
        return tl::unexpected(DownloadFailure{Fault::File, *file_failure});
    }
    if (!fetched) {
        return tl::unexpected(DownloadFailure{Fault::Request, fetched.error()});
    }
    if (*fetched == FetchEnd::NotFound) {
        return FetchEnd::NotFound;
    }
    if (!file) {
        // An empty body: the file is made all the same, and its digest still checked.
        auto begun = CheckedFile::begin(destination, digest);
        if (!begun) {
            return tl::unexpected(DownloadFailure{Fault::File, begun.error()});
        }
        file.emplace(std::move(*begun));
    }
    if (auto finished = file->finish(expected, placement); !finished) {
        return tl::unexpected(DownloadFailure{Fault::File, finished.error()});
    }
    return FetchEnd::Body;
}

}  // namespace

Result<void> download_checked(std::string_view url, std::optional<std::string_view> sha1, fs::path const& destination,
                              Placement placement, std::span<std::string const> allowed_hosts, Fetch const& fetch) {
    auto done = download_into(url, sha1, base::DigestKind::Sha1, destination, placement, allowed_hosts, fetch);
    if (!done) {
        if (done.error().fault == Fault::Request) {
            return fail(done.error().text);
        }
        return fail("{}: {}", url, done.error().text);
    }
    if (*done == FetchEnd::NotFound) {
        return fail("{}: not found", url);
    }
    return {};
}

Result<void> download_modrinth_jar(std::string_view url, std::string_view sha512, fs::path const& destination,
                                   std::string const& modrinth_files_host, Fetch const& fetch) {
    // The span made from this array is valid only until the function returns, which is enough as
    // the fetch blocks.
    std::string const hosts[] = {modrinth_files_host};
    auto done = download_into(url, sha512, base::DigestKind::Sha512, destination, Placement::Replace, hosts, fetch);
    if (!done) {
        return fail(done.error().text);
    }
    if (*done == FetchEnd::NotFound) {
        return fail("Modrinth jar not found");
    }
    return {};
}

}  // namespace varneth::port::downloads
