/*
 * Gets a game build's SDK from a folder or a download address and keeps it below the native folder
 * for later runs. A version is first turned into a commit, the commit into a checked index, and
 * that index then drives both the installed slices and the surface text. An index fetched anew has
 * to match a digest taken from a signed list before it is parsed or kept, and the index in turn
 * gives the sizes and digests for the other assets. Slices are unpacked under a lock file and
 * recorded in a stamp written last, so a later call can tell a finished slice from a broken one.
 */
#include "content/native_sdk/sdk_cache.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/surface/surface.hpp"
#include "game/leases/storage_error.hpp"
#include "game/releases/release_archives.hpp"
#include "game/versions/version_tags.hpp"
#include "mod_package/native/sdk_unpack.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_sdk {

namespace {

using Kind = ModToolsError::Kind;
using mod_package::native::SdkError;

// An index has to name this Rust version exactly: a higher one asks for a newer launcher, a lower
// one is too old. Keep it to digits and dots, because check_sdk_description dereferences its
// parsed parts without a check.
constexpr std::string_view k_pinned_rust = "1.99.1";

ModToolsError error(Kind kind, std::string build, std::string detail = {}) {
    return ModToolsError{.kind = kind, .build = std::move(build), .detail = std::move(detail)};
}

// The same tag serves as the release part of a download address and as the subfolder of a local
// source folder, so both kinds of source share one layout.
std::string tag_of(std::string_view commit) {
    return "sdk-" + std::string(commit);
}

// Why a file of the SDK could not be had: the source can't be reached, or a sentence.
struct SourceFailure {
    // When this is set, the callers answer with Kind::Offline and drop the message. Failures of a
    // local source folder leave it false.
    bool offline = false;
    std::string message;
};
template <class T>
using SourceResult = Result<T, SourceFailure>;

// Told by the failure's facts, not its sentence, which is in the reader's language.
bool is_not_found(releases::HostFailure const& failure) {
    return failure.kind == releases::HostFailure::Kind::Status && failure.status == 404;
}

// Joins with plain slashes, giving base/sdk-<commit>/sdk.json for an index. Nothing is escaped
// here, so tag and name must already be fit for an address.
std::string url_of(std::string const& base, std::string_view tag, std::string_view name) {
    return base + "/" + std::string(tag) + "/" + std::string(name);
}


// At most `limit` bytes of the file; nothing when it isn't published.
SourceResult<std::optional<std::string>> read_small_sdk_file(SdkPlace const& place, std::string_view tag,
                                                            std::string_view name,
                                                            std::uint64_t limit = k_small_sdk_file_limit) {
    std::string bytes;
    // Shared by both branches, so that an oversized file gives the same refusal whether it was
    // measured on disk or cut off during a download.
    bool too_large = false;
    if (auto const* folder = std::get_if<native_mods::SdkSourceFolder>(&place.source)) {
        fs::path path = folder->folder / std::string(tag) / std::string(name);
        struct stat info {};
        // A failed stat, for instance on a missing file, leaves this false, and the read below
        // then tells "not there" from a real error.
        too_large = ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > limit;
        if (!too_large) {
            auto read = base::read_file_if_exists(path, limit);
            if (!read) {
                return tl::unexpected(SourceFailure{false, read.error()});
            }
            if (!*read) {
                return std::optional<std::string>();
            }
            bytes = std::move(**read);
        }
    } else {
        auto const& base = std::get<native_mods::SdkSourceUrl>(place.source).base;
        std::string url = url_of(base, tag, name);
        http::BodyReceiver receiver;
        receiver.on_head = [](http::Response const&) { return true; };
        receiver.on_chunk = [&](std::string_view chunk) {
            // Keeps at most one byte beyond the limit, which is enough to prove the excess. With a
            // limit of 10 and 8 bytes held, a chunk of 5 adds 3, the total of 11 is over the
            // limit, and returning false stops the transfer.
            bytes.append(chunk.substr(0, static_cast<std::size_t>(limit + 1 - bytes.size())));
            too_large = bytes.size() > limit;
            return !too_large;
        };
        std::optional<releases::HostFailure> failure;
        auto answered = releases::release_by_url(place.code_host, url, receiver, &failure);
        // Stopping the transfer from on_chunk can make the request itself report a failure.
        // Testing too_large as well lets that case reach the size message below instead of passing
        // for a source error.
        if (!answered && !too_large) {
            // A 404 means "not published" and becomes an empty optional, not a failure. Callers
            // rely on this to answer NotReady or to try another tag.
            if (failure && is_not_found(*failure)) {
                return std::optional<std::string>();
            }
            return tl::unexpected(SourceFailure{failure && releases::is_offline(*failure), answered.error()});
        }
    }
    if (too_large) {
        return tl::unexpected(SourceFailure{false, fmt::format("{} is larger than {}", name,
                                                                native_mods::megabytes_label(limit))});
    }
    return std::optional<std::string>(std::move(bytes));
}

// Numbers the temporary files of this process. It is atomic so that two threads writing the same
// cache file at once get different temporary names.
std::atomic<std::uint64_t> s_cache_writes{0};

// Whole or not at all, through a ".new" sibling of this process.
ModToolsResult<void> write_cache_file(fs::path const& path, std::string_view bytes) {
    auto kept = [&]() -> Result<void> {
        TRY(base::create_folders(path.parent_path(), FailureText::ReasonOnly));
        // The process id keeps processes apart and the counter keeps writes within one process
        // apart, for example sdk.json.4321-0.new and then sdk.json.4321-1.new.
        std::string temp = fmt::format("{}.{}-{}.new", path.filename().string(), ::getpid(), s_cache_writes++);
        return base::write_file_atomic(path, bytes, {.temp_name = temp, .failure_text = FailureText::ReasonOnly});
    }();
    if (!kept) {
        // The build is left empty because no label is known here. fetch_sdk_description and
        // install_sdk_build put theirs in before passing the error on.
        return tl::unexpected(error(Kind::CouldNotKeep, {}, fmt::format("{}: {}", path.string(), kept.error())));
    }
    return {};
}

// The Rust version's parts as numbers; nothing when one is not a number.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    while (true) {
        auto dot = text.find('.');
        auto part = text.substr(0, dot);
        // Eighteen digits always fit in 64 bits, so the std::stoull below can't throw for
        // overflow. An empty part, as in "1..2", or a suffix, as in "1.99.1-beta", makes the whole
        // version unreadable.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos || part.size() > 18) {
            return std::nullopt;
        }
        parts.push_back(std::stoull(std::string(part)));
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

std::string label_of(mod_package::native::SdkBuild const& build) {
    return native_mods::game_build_label(build.commit, build.nightly);
}

// The slice folder of an asset kind.
std::optional<fs::path> slice_of(mod_package::native::AssetKind kind, SliceFolders const& folders) {
    using mod_package::native::AssetKind;
    switch (kind) {
        case AssetKind::Runtime:
            return folders.runtime;
        case AssetKind::Api:
            return folders.api;
        case AssetKind::Engine:
            return folders.engine;
        default:
            return std::nullopt;
    }
}

// Names a sibling of the slice, such as runtime.stamp next to runtime. Since the stamp and the
// lock lie outside the slice, they are not listed among its files and survive when the slice
// folder is cleared.
fs::path beside(fs::path const& slice, std::string_view suffix) {
    return slice.parent_path() / (slice.filename().string() + std::string(suffix));
}

// Writes what read_slice_stamp reads back, so the three field names must stay the same in both.
// The result has the form {"index":"...","asset":"...","files":{"lib/a":12}}, with sizes in bytes.
std::string stamp_text(std::string_view index_sha256, std::string_view asset,
                       std::map<std::string, std::uint64_t> const& files) {
    nlohmann::ordered_json stamp{{"index", index_sha256}, {"asset", asset}, {"files", nlohmann::ordered_json::object()}};
    for (auto const& [path, size] : files) {
        stamp["files"][path] = size;
    }
    return stamp.dump();
}

// Removes whatever stands at the path: a folder with its content, a file or a link.
Result<void> clear_path(fs::path const& path) {
    std::error_code error;
    // Looks at the entry itself and not at what a link points to. A link is therefore removed as a
    // link and its target stays untouched, and a dangling link is still found.
    auto status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found) {
        return {};
    }
    if (status.type() == fs::file_type::directory) {
        fs::remove_all(path, error);
    } else {
        fs::remove(path, error);
    }
    if (error) {
        return fail("{}: {}", path.string(), error.message());
    }
    return {};
}

// Makes `folder`, which lies below the native folder, exist as a real folder: the
// native folder and each part below it are made in turn when missing, and a part that
// is a link or no folder is refused, so nothing of the cache is written through a link.
leases::StorageResult<void> ensure_native_folder(fs::path const& folder) {
    fs::path native = native_mods::native_folder();
    if (auto made = base::create_folders(native.parent_path(), FailureText::ReasonOnly); !made) {
        return tl::unexpected(leases::error_with_path(native.parent_path(), leases::NativeCacheError::io(made.error())));
    }
    // Makes one level, then checks it with lstat, which reports a link as a link. EEXIST from
    // mkdir is accepted because another process may have made the entry in between, and the second
    // lstat then decides whether that entry is a folder.
    auto real_folder = [](fs::path const& path) -> leases::StorageResult<void> {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT || (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) ||
                ::lstat(path.c_str(), &info) != 0) {
                return tl::unexpected(
                    leases::error_with_path(path, leases::NativeCacheError::io(base::system_error_text(errno))));
            }
        }
        if (!S_ISDIR(info.st_mode)) {
            return tl::unexpected(leases::NativeCacheError{.kind = leases::NativeCacheError::Kind::UnexpectedEntry,
                                                           .path = path});
        }
        return {};
    };
    TRY(real_folder(native));
    fs::path at = native;
    // Goes down one part at a time, so each parent is known to be a real folder before its child
    // is made. For native/sdk/<commit> this checks sdk and then sdk/<commit>. The folder passed in
    // must lie below the native folder.
    for (auto const& part : folder.lexically_relative(native)) {
        if (part.empty() || part == ".") {
            continue;
        }
        at /= part;
        TRY(real_folder(at));
    }
    return {};
}

// Takes the slice's fetch lock, trying every 50 ms until it is free or the build stops.
Result<base::UniqueFd> lock_slice(fs::path const& lock_path, SdkCancelCheck const& cancelled) {
    // O_NOFOLLOW makes the open fail when the lock path is a link, and O_CLOEXEC keeps the
    // descriptor, and the lock with it, from passing to programs started by this process.
    base::UniqueFd lock(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!lock) {
        return fail(base::path_error(lock_path, errno));
    }
    // A blocking flock would leave no chance to ask whether the build was stopped, hence the
    // non-blocking try and the short sleep. EWOULDBLOCK means another holder; other errors end the
    // wait.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            return fail(base::path_error(lock_path, errno));
        }
        if (cancelled) {
            TRY(cancelled());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lock;
}

}  // namespace

// Pairs the download address with the keys that the signed lists are checked against. Without a
// base address there is no place, and that error is returned.
Result<SdkPlace> SdkPlace::standard() {
    auto base = TRY(native_mods::sdk_base_url());
    return SdkPlace{native_mods::SdkSourceUrl{base}, releases::CodeHost::standard(),
                    releases::release_signing_keys(releases::k_product_repository)};
}

// Holds one folder per commit, with its sdk.json and surface.json, and a "versions" folder whose
// files each hold the commit of one game version.
fs::path sdk_cache_root() {
    return native_mods::native_folder() / "sdk";
}

// Parses the index and decides whether this launcher can use it. It checks no signature:
// fetch_sdk_description does that first for downloaded bytes, and uses this function alone for the
// copy it kept earlier.
ModToolsResult<SdkDescription> check_sdk_description(std::string_view bytes, std::string_view commit,
                                                     fs::path const& folder) {
    std::string label = native_mods::game_build_label(commit, std::nullopt);
    auto index = mod_package::native::read_sdk_index(bytes, commit);
    if (!index) {
        auto const& failure = index.error();
        // The error's first field carries the schema or format number for the message. It may be
        // absent, and then the message shows an empty value.
        std::string first = failure.fields.empty() ? std::string() : failure.fields.front();
        if (failure.kind == SdkError::Kind::UnsupportedSchema) {
            return tl::unexpected(error(Kind::NeedsNewerLauncher, label, i18n::tr_with("SDK schema {schema}", {{"schema", first}})));
        }
        if (failure.kind == SdkError::Kind::UnsupportedPackageFormat) {
            return tl::unexpected(
                error(Kind::NeedsNewerLauncher, label, i18n::tr_with("package format {format}", {{"format", first}})));
        }
        return tl::unexpected(error(Kind::Refused, label, failure.text()));
    }
    // Now that the index is parsed, the label can take its nightly into account. The errors above
    // had only the commit to go by.
    label = label_of(index->build);
    auto ours = *version_parts(k_pinned_rust);
    auto theirs = version_parts(index->rust);
    // Parts are compared as numbers from left to right, so 1.100.0 is newer than 1.99.1 although
    // it sorts lower as text. A plain 1.99 is older than 1.99.1, since a list that runs out first
    // is the smaller one. An unreadable version is treated like a newer one.
    if (!theirs || *theirs > ours) {
        return tl::unexpected(error(Kind::NeedsNewerLauncher, label, i18n::tr_with("Rust {rust}", {{"rust", index->rust}})));
    }
    if (*theirs < ours) {
        return tl::unexpected(error(Kind::TooOld, label, index->rust));
    }
    // The digest of the exact index bytes goes into each slice's stamp. If the index changes in
    // even one byte, the slices installed from it stop being current.
    return SdkDescription{std::move(*index), base::digest_hex(base::DigestKind::Sha256, bytes), folder};
}

// Answers from the kept index when it still passes the checks, and otherwise fetches the index,
// its digest list and the signature. The order is fixed: match the digest, parse, then write, so a
// refused index never replaces the kept one.
ModToolsResult<SdkDescription> fetch_sdk_description(SdkPlace const& place, std::string_view commit) {
    std::string label = native_mods::game_build_label(commit, std::nullopt);
    // Must come before the commit is used as a folder name and as part of a download address.
    if (!native_mods::is_full_commit(commit)) {
        return tl::unexpected(error(Kind::Refused, label, i18n::tr_with("{commit} is not a build id", {{"commit", commit}})));
    }
    fs::path folder = sdk_cache_root() / std::string(commit);
    if (auto made = ensure_native_folder(folder); !made) {
        return tl::unexpected(error(Kind::CouldNotKeep, label, leases::native_cache_error_text(made.error())));
    }
    // A copy that is missing, unreadable or no longer accepted is not an error here. It leads to a
    // new download, which also covers a kept index that was written for another Rust version.
    if (auto cached = base::read_whole_file(folder / "sdk.json", k_small_sdk_file_limit)) {
        if (auto description = check_sdk_description(*cached, commit, folder)) {
            return description;
        }
    }
    std::string tag = tag_of(commit);
    auto as_error = [&](SourceFailure const& failure) {
        return failure.offline ? error(Kind::Offline, label) : error(Kind::Refused, label, failure.message);
    };
    auto index = read_small_sdk_file(place, tag, "sdk.json");
    if (!index) {
        return tl::unexpected(as_error(index.error()));
    }
    // Only a missing index means that the SDK isn't ready. A missing digest list or signature is
    // passed on as absent, and sdk_asset_digest decides what follows from that.
    if (!*index) {
        return tl::unexpected(error(Kind::NotReady, label));
    }
    auto sums = read_small_sdk_file(place, tag, "SHA256SUMS");
    if (!sums) {
        return tl::unexpected(as_error(sums.error()));
    }
    auto signature = read_small_sdk_file(place, tag, "SHA256SUMS.sig");
    if (!signature) {
        return tl::unexpected(as_error(signature.error()));
    }
    std::optional<std::string> signature_text;
    if (*signature) {
        signature_text = base::utf8_lossy(**signature);
    }
    // Nothing of the index is read or kept before its digest matched the signed list.
    auto signed_digest = releases::sdk_asset_digest(
        commit, "sdk.json", *sums ? std::optional<std::string_view>(**sums) : std::nullopt,
        signature_text ? std::optional<std::string_view>(*signature_text) : std::nullopt, place.keys);
    if (!signed_digest) {
        return tl::unexpected(error(Kind::FailedSafetyCheck, label, signed_digest.error()));
    }
    auto matched = releases::check_signed_digest("sdk.json", base::digest_hex(base::DigestKind::Sha256, **index),
                                                 *signed_digest);
    if (!matched) {
        return tl::unexpected(error(Kind::FailedSafetyCheck, label, matched.error()));
    }
    auto description = TRY(check_sdk_description(**index, commit, folder));
    if (auto kept = write_cache_file(folder / "sdk.json", **index); !kept) {
        return tl::unexpected(error(Kind::CouldNotKeep, label, kept.error().detail));
    }
    return description;
}

namespace {

// The version becomes a file name and part of an address, so a slash must not get through, and an
// empty text would name the "versions" folder itself. The cast is needed because std::isalnum is
// undefined for negative char values.
bool is_plain_version(std::string_view version) {
    bool plain = !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
    // "." and ".." are made of those characters too, yet as a file name in the cache
    // or a part of a download address they name a folder above the version's own.
    return plain && version != "." && version != "..";
}

}  // namespace

// Works from the disk alone. A missing, overlong or damaged note gives nothing, the same as a
// version never looked up, so sdk_build_of_version simply asks the source again and rewrites it.
std::optional<std::string> kept_sdk_build_of_version(std::string_view version) {
    if (!is_plain_version(version)) {
        return std::nullopt;
    }
    auto text = base::read_whole_file(sdk_cache_root() / "versions" / std::string(version), 4096);
    if (!text) {
        return std::nullopt;
    }
    std::string commit(base::trim_white_space(*text));
    if (!native_mods::is_full_commit(commit)) {
        return std::nullopt;
    }
    return commit;
}

// Finds the commit behind a version by reading the signed index of its release. Being offline ends
// the search at once, while a missing, unreadable or unverified index moves on to the next tag.
// Once an index has matched its digest, any fault in its content is final.
ModToolsResult<std::string> sdk_build_of_version(SdkPlace const& place, std::string_view version) {
    std::string label(version);
    if (!is_plain_version(version)) {
        return tl::unexpected(
            error(Kind::Refused, label, i18n::tr_with("{version} is not a game version", {{"version", version}})));
    }
    if (auto kept = kept_sdk_build_of_version(version)) {
        return std::move(*kept);
    }
    auto kind = versions::release_channel_of_tag(version);
    bool dated = kind != versions::ReleaseKind::Stable && versions::is_dated_build_tag(kind, version);
    std::vector<std::string> tags{label};
    // "nightly-" is 8 characters long and a date such as 2031-05-06 is 10. The label
    // nightly-2031-05-06-1a2b3c4 is thus looked for under "nightly" and then under
    // "nightly-2031-05-06".
    if (dated && kind == versions::ReleaseKind::Nightly) {
        // The rolling release first; once it has moved on, the release of that day.
        tags = {"nightly", "nightly-" + label.substr(8, 10)};
    }
    // Holds the failure of the last tag tried, which is the one reported. If "nightly" fails its
    // check and the dated release isn't published, the caller gets NotReady.
    ModToolsError remembered = error(Kind::NotReady, label);
    for (auto const& tag : tags) {
        auto index = read_small_sdk_file(place, tag, "sdk.json");
        if (!index) {
            if (index.error().offline) {
                return tl::unexpected(error(Kind::Offline, label));
            }
            remembered = error(Kind::Refused, label, index.error().message);
            continue;
        }
        if (!*index) {
            remembered = error(Kind::NotReady, label);
            continue;
        }
        auto sums = read_small_sdk_file(place, tag, "SHA256SUMS");
        // This choice has to agree with the digest function picked below: the v2 signature goes
        // with dated_asset_digest, the other with stable_asset_digest.
        auto signature = read_small_sdk_file(place, tag, dated ? "SHA256SUMS.v2.sig" : "SHA256SUMS.sig");
        // Both results are checked for being offline before either is reported as refused, so a
        // lost connection is not hidden by a different error in the other file.
        for (auto const* read : {&sums, &signature}) {
            if (!*read && read->error().offline) {
                return tl::unexpected(error(Kind::Offline, label));
            }
        }
        if (!sums || !signature) {
            remembered = error(Kind::Refused, label, (!sums ? sums : signature).error().message);
            continue;
        }
        auto view = [](std::optional<std::string> const& text) {
            return text ? std::optional<std::string_view>(*text) : std::nullopt;
        };
        std::optional<std::string> signature_text;
        if (*signature) {
            signature_text = base::utf8_lossy(**signature);
        }
        auto digest = dated ? releases::dated_asset_digest(kind, version, "sdk.json", view(*sums), view(signature_text), place.keys)
                            : releases::stable_asset_digest(tag, "sdk.json", view(*sums), view(signature_text), place.keys);
        if (!digest) {
            remembered = error(Kind::FailedSafetyCheck, label, digest.error());
            continue;
        }
        if (auto matched = releases::check_signed_digest("sdk.json", base::digest_hex(base::DigestKind::Sha256, **index),
                                                         *digest);
            !matched) {
            remembered = error(Kind::FailedSafetyCheck, label, matched.error());
            continue;
        }
        // The schema is read before the build, so an index in a newer format asks for a newer
        // launcher instead of failing as unreadable.
        if (auto schema = mod_package::native::read_sdk_schema(**index); !schema) {
            if (schema.error().kind == SdkError::Kind::UnsupportedSchema) {
                std::string found = schema.error().fields.empty() ? std::string() : schema.error().fields.front();
                return tl::unexpected(
                    error(Kind::NeedsNewerLauncher, label, i18n::tr_with("SDK schema {schema}", {{"schema", found}})));
            }
            return tl::unexpected(error(Kind::Refused, label, schema.error().text()));
        }
        auto build = mod_package::native::read_sdk_build(**index);
        if (!build) {
            return tl::unexpected(error(Kind::Refused, label, build.error().text()));
        }
        // The text after the last dash must begin the commit named by the index:
        // nightly-2031-05-06-1a2b3c4 accepts only commits starting with 1a2b3c4. For versions that
        // aren't dated this is empty, and every commit starts with an empty text.
        std::string_view pinned = dated ? version.substr(version.rfind('-') + 1) : std::string_view();
        if (!native_mods::is_full_commit(build->commit) || pinned.size() > 40 || !build->commit.starts_with(pinned)) {
            return tl::unexpected(error(Kind::Refused, label,
                                        i18n::tr_with("its index names build {commit}, not {version}'s",
                                                      {{"commit", build->commit}, {"version", version}})));
        }
        // Written only after all checks, since later calls take the commit from this note without
        // asking the source.
        TRY(write_cache_file(sdk_cache_root() / "versions" / label, build->commit));
        return build->commit;
    }
    return tl::unexpected(remembered);
}

// Maps each file's path below the folder to its size in bytes. Folders are not listed, so an empty
// one makes no difference to the comparison, and a link or other special entry fails the whole
// listing.
Result<std::map<std::string, std::uint64_t>> list_slice_files(fs::path const& folder) {
    std::map<std::string, std::uint64_t> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            return fail("{}: {}", folder.string(), error.message());
        }
        auto status = it->symlink_status(error);
        if (status.type() == fs::file_type::directory) {
            continue;
        }
        if (status.type() != fs::file_type::regular) {
            return fail(i18n::tr_with("{folder} holds something other than files and folders",
                                      {{"folder", folder.string()}}));
        }
        // The path is relative and uses forward slashes, for example lib/a, so stamps don't depend
        // on where the native folder lies.
        files[it->path().lexically_relative(folder).generic_string()] = it->file_size(error);
    }
    // When increment fails it turns the iterator into the end iterator, which ends the loop.
    // Without this check a walk that broke off would pass for a complete list.
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    return files;
}

// Reads the text made by stamp_text. A missing field or a size that isn't an unsigned number is an
// error, which slice_is_current takes as "unpack again".
Result<SliceStamp> read_slice_stamp(std::string_view text) {
    auto value = TRY(base::parse_json(text));
    auto record = TRY(base::RecordReader::open(value, {"files", "index", "asset"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct Stamp with 3 elements"}));
    SliceStamp stamp;
    auto const* files = record.raw("files");
    if (files == nullptr) {
        return fail(record.missing("files"));
    }
    if (!files->is_object()) {
        return fail("invalid type: {}, expected a map", base::kind_of(*files));
    }
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (!stamp.files.emplace(it.key(), TRY(base::read_value<std::uint64_t>(it.value()))).second) {
            return fail("duplicate field `{}`", it.key());
        }
    }
    stamp.index = TRY(record.required<std::string>("index"));
    stamp.asset = TRY(record.required<std::string>("asset"));
    return stamp;
}

// The index digest, the asset name and the list of files with their sizes must all agree. If the
// stamp lists a file that has since been deleted, or the folder holds an extra one, the maps
// differ and the slice is installed again.
bool slice_is_current(std::string_view index_sha256, std::string_view asset, fs::path const& slice) {
    auto text = base::read_whole_file(beside(slice, ".stamp"));
    if (!text) {
        return false;
    }
    // A stamp that doesn't read counts as not current: the slice is unpacked again.
    auto stamp = read_slice_stamp(*text);
    if (!stamp || stamp->index != index_sha256 || stamp->asset != asset) {
        return false;
    }
    auto files = list_slice_files(slice);
    return files && *files == stamp->files;
}

// Works in two passes: the first resolves every asset of the route and adds up what has to be
// fetched, the second fetches and unpacks. A bad asset name or an unlisted asset is therefore
// refused before any download starts. The returned paths name all three slice folders, whether or
// not the route includes each of them.
ModToolsResult<SliceFolders> install_sdk_build(SdkDescription const& description, SdkPlace const& place,
                                               SdkRoute route, SdkSide side, SdkProgress const& progress,
                                               SdkCancelCheck const& cancelled) {
    namespace native = mod_package::native;
    auto const& index = description.written;
    std::string label = label_of(index.build);
    bool server = side == SdkSide::Server;
    auto names = native::route_assets(index, route == SdkRoute::Engine ? "engine" : "api", k_sdk_target, server);
    if (!names) {
        if (names.error().kind == SdkError::Kind::MissingAssets) {
            return tl::unexpected(ModToolsError{.kind = Kind::NoGamePackage});
        }
        return tl::unexpected(error(Kind::Refused, label, names.error().text()));
    }
    // Commit, target and side are all part of the folder name, so the server's slices never mix
    // with the client's.
    fs::path prebuilt = native_mods::native_folder() / "prebuilt" /
                        fmt::format("{}-{}{}", index.build.commit, k_sdk_target, server ? "-server" : "");
    SliceFolders folders{prebuilt / "runtime", prebuilt / "api", prebuilt / "engine"};

    struct Slice {
        std::string asset;
        fs::path folder;
        // Filled in only for slices that need fetching. Current ones add nothing to the total and
        // are skipped before this is read.
        native::SdkAsset listed;
        bool current = false;
    };
    std::vector<Slice> slices;
    std::uint64_t total = 0;
    for (auto const& name : *names) {
        auto parsed = native::parse_asset_name(name);
        if (!parsed) {
            return tl::unexpected(error(Kind::Refused, label, SdkError{SdkError::Kind::InvalidAssetName, {name}, {}}.text()));
        }
        auto folder = slice_of(parsed->kind, folders);
        if (!folder) {
            return tl::unexpected(error(Kind::Refused, label,
                                        i18n::tr_with("the route lists {kind}, which is not a slice",
                                                      {{"kind", native::asset_kind_name(parsed->kind)}})));
        }
        Slice slice{name, *folder, {}, slice_is_current(description.index_sha256, name, *folder)};
        if (!slice.current) {
            auto listed = native::find_asset(index, name);
            if (!listed) {
                return tl::unexpected(error(Kind::Refused, label, listed.error().text()));
            }
            slice.listed = *listed;
            total += listed->size;
        }
        slices.push_back(std::move(slice));
    }
    std::uint64_t done = 0;
    if (progress) {
        progress(0, total);
    }
    // Turns the caller's stop signal into Kind::Cancelled. An empty callback means the install
    // can't be stopped.
    auto cancel = [&]() -> ModToolsResult<void> {
        if (cancelled) {
            if (auto going = cancelled(); !going) {
                return tl::unexpected(ModToolsError{.kind = Kind::Cancelled});
            }
        }
        return {};
    };
    for (auto const& slice : slices) {
        // Runs for current slices too, so a link standing in place of the folder is refused even
        // when there is nothing to unpack.
        if (auto made = ensure_native_folder(prebuilt); !made) {
            return tl::unexpected(error(Kind::CouldNotKeep, label, leases::native_cache_error_text(made.error())));
        }
        if (slice.current) {
            continue;
        }
        TRY(cancel());
        fs::path archive;
        // Set only for a downloaded archive. It marks the file to delete afterwards, so an archive
        // in a local source folder is used in place and left there.
        std::optional<fs::path> download;
        if (auto const* folder = std::get_if<native_mods::SdkSourceFolder>(&place.source)) {
            archive = folder->folder / tag_of(index.build.commit) / slice.asset;
        } else {
            download = beside(prebuilt / slice.asset, ".download");
            archive = *download;
            std::string url = url_of(std::get<native_mods::SdkSourceUrl>(place.source).base, tag_of(index.build.commit),
                                     slice.asset);
            releases::PinnedProgress share{0.0, 1.0, [&](double fraction) {
                                               if (progress) {
                                                   // A fraction of 0.9 already counts as the slice's
                                                   // full size, and the cap holds it there. For a slice
                                                   // of 1000 bytes, 0.45 reports 500, while 0.95 would
                                                   // give about 1055 and reports 1000. Without the cap,
                                                   // progress could run past this slice's share and
                                                   // then jump back.
                                                   auto part = static_cast<std::uint64_t>(
                                                       fraction / 0.9 * static_cast<double>(slice.listed.size));
                                                   progress(done + std::min(part, slice.listed.size), total);
                                               }
                                           }};
            std::optional<releases::HostFailure> failure;
            auto fetched = releases::download_pinned_archive(
                place.code_host, url, slice.asset, slice.listed.size, slice.listed.sha256, archive, share, cancelled,
                SdkError{SdkError::Kind::SizeMismatch, {std::to_string(slice.listed.size), "more", slice.asset}, {}}.text(),
                &failure);
            if (!fetched) {
                // Stopping also shows up as a failed download, so the stop signal is asked first.
                // Otherwise a cancelled install would be reported as a refusal.
                if (cancelled && !cancelled()) {
                    return tl::unexpected(ModToolsError{.kind = Kind::Cancelled});
                }
                if (failure && releases::is_offline(*failure)) {
                    return tl::unexpected(ModToolsError{.kind = Kind::Offline, .build = label,
                                                        .size = std::max(slice.listed.size, total - done)});
                }
                if (failure && is_not_found(*failure)) {
                    return tl::unexpected(error(Kind::Refused, label,
                                                SdkError{SdkError::Kind::MissingAssets, {slice.asset}, {}}.text()));
                }
                return tl::unexpected(error(Kind::Refused, label, fetched.error()));
            }
        }
        // Wrapped in a lambda so that each way out, whether success, error or cancel, passes the
        // removal of the downloaded archive below. The lock is a local of the lambda and is held
        // until the stamp has been written.
        auto outcome = [&]() -> ModToolsResult<void> {
            TRY(cancel());
            auto lock = lock_slice(beside(slice.folder, ".fetch.lock"), cancelled);
            if (!lock) {
                if (cancelled && !cancelled()) {
                    return tl::unexpected(ModToolsError{.kind = Kind::Cancelled});
                }
                return tl::unexpected(error(Kind::CouldNotKeep, label, lock.error()));
            }
            // Another process may have finished this slice while this one waited.
            if (slice_is_current(description.index_sha256, slice.asset, slice.folder)) {
                return {};
            }
            // The stamp goes first. If the process dies at any point from here until the new stamp
            // is written, the slice has no stamp and counts as not current, so a half-unpacked
            // folder is never taken for a finished one.
            for (auto const& path : {beside(slice.folder, ".stamp"), slice.folder}) {
                if (auto cleared = clear_path(path); !cleared) {
                    return tl::unexpected(error(Kind::CouldNotKeep, label, cleared.error()));
                }
            }
            auto unpacked = native::sdk_unpack(index, slice.asset, archive, slice.folder, native::k_sdk_unpack_limit);
            if (!unpacked) {
                auto kind = unpacked.error().kind;
                // These kinds concern the local disk and not the SDK, so they are reported as
                // CouldNotKeep. The remaining ones are refusals.
                if (kind == SdkError::Kind::Busy || kind == SdkError::Kind::NoFileLocks ||
                    kind == SdkError::Kind::MoveFailed) {
                    return tl::unexpected(error(Kind::CouldNotKeep, label, unpacked.error().text()));
                }
                std::error_code gone;
                // A local source folder isn't checked for the archive beforehand, so a missing one
                // first shows up here and gets a message that names the asset.
                if ((kind == SdkError::Kind::Io || kind == SdkError::Kind::MissingAssets) && !fs::exists(archive, gone)) {
                    return tl::unexpected(error(Kind::Refused, label, "missing SDK assets: " + slice.asset));
                }
                return tl::unexpected(error(Kind::Refused, label, unpacked.error().text()));
            }
            // The stamp records what is really on disk after unpacking, which is what
            // slice_is_current will compare it with.
            auto files = list_slice_files(slice.folder);
            if (!files) {
                return tl::unexpected(error(Kind::CouldNotKeep, label, files.error()));
            }
            return write_cache_file(beside(slice.folder, ".stamp"),
                                    stamp_text(description.index_sha256, slice.asset, *files));
        }();
        if (download) {
            std::error_code ignored;
            fs::remove(*download, ignored);
        }
        if (!outcome) {
            ModToolsError failure = outcome.error();
            // An error from write_cache_file arrives without a build, so the label is added here.
            if (failure.kind == Kind::CouldNotKeep && failure.build.empty()) {
                failure.build = label;
            }
            return tl::unexpected(failure);
        }
        done += slice.listed.size;
        if (progress) {
            progress(done, total);
        }
    }
    // The native cache's clean-up keeps a game build's slices by their last use.
    if (auto marked = leases::touch_last_used(prebuilt); !marked) {
        return tl::unexpected(error(Kind::CouldNotKeep, label, leases::native_cache_error_text(marked.error())));
    }
    return folders;
}

// The bytes when they read as a surface; its refusal's text otherwise.
ModToolsResult<std::string> checked_surface(std::string const& label, std::string bytes) {
    auto read = native_mods::surface::read_surface(bytes);
    if (auto const* refused = std::get_if<native_mods::surface::SurfaceError>(&read)) {
        return tl::unexpected(error(Kind::Refused, label, refused->text()));
    }
    return bytes;
}

// Returns the surface text from the kept copy when its size fits, or else fetches it and checks it
// against the index. Both ways end in checked_surface, so the caller never gets text that doesn't
// read as a surface.
ModToolsResult<std::string> sdk_surface(SdkDescription const& description, SdkPlace const& place) {
    auto const& index = description.written;
    std::string label = label_of(index.build);
    auto listed = mod_package::native::find_asset(index, "surface.json");
    if (!listed) {
        return tl::unexpected(error(Kind::Refused, label, listed.error().text()));
    }
    // A surface is read whole into memory; an index listing a bigger one is refused
    // before anything is fetched.
    if (listed->size > native_mods::surface::k_surface_max_bytes) {
        return tl::unexpected(error(Kind::Refused, label, std::string(i18n::tr("surface.json exceeds 64 MiB"))));
    }
    fs::path cached = description.folder / "surface.json";
    std::error_code size_error;
    // On a missing file file_size returns its error value and sets size_error, so the error has to
    // be tested after the call. A kept file of any other size is passed over and fetched again.
    if (fs::file_size(cached, size_error) == listed->size && !size_error) {
        if (auto bytes = base::read_whole_file(cached, listed->size + 1)) {
            return checked_surface(label, std::move(*bytes));
        }
    }
    // The extra byte lets a slightly longer file arrive and be reported with both sizes. If 100
    // bytes are listed, a file of 101 reaches the size check below, while one of 102 is already
    // stopped as too large.
    auto fetched = read_small_sdk_file(place, tag_of(index.build.commit), "surface.json", listed->size + 1);
    if (!fetched) {
        if (fetched.error().offline) {
            return tl::unexpected(ModToolsError{.kind = Kind::Offline, .build = label, .size = listed->size});
        }
        return tl::unexpected(error(Kind::Refused, label, fetched.error().message));
    }
    if (!*fetched) {
        return tl::unexpected(error(Kind::Refused, label, SdkError{SdkError::Kind::MissingAssets, {"surface.json"}, {}}.text()));
    }
    std::string const& bytes = **fetched;
    if (bytes.size() != listed->size) {
        return tl::unexpected(error(Kind::Refused, label,
                                    SdkError{SdkError::Kind::SizeMismatch,
                                             {std::to_string(listed->size), std::to_string(bytes.size()), "surface.json"},
                                             {}}
                                        .text()));
    }
    if (!releases::check_signed_digest("surface.json", base::digest_hex(base::DigestKind::Sha256, bytes), listed->sha256)) {
        return tl::unexpected(error(Kind::Refused, label, SdkError{SdkError::Kind::ChecksumMismatch, {"surface.json"}, {}}.text()));
    }
    // Kept only once size and digest match the index, because later calls compare just the size
    // before using the copy.
    TRY(write_cache_file(cached, bytes));
    return checked_surface(label, bytes);
}

}  // namespace varneth::native_sdk
