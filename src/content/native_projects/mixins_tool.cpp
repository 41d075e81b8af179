/*
 * Provides the pinned mixins tool as an executable under a tools folder named by its revision and
 * patch. One road downloads a prebuilt archive and moves its bin folder into place after
 * signature, checksum, identity and executable checks; the other downloads the source, compares
 * the tree with a pinned digest, patches it and lets Cargo install into the same folder. A missing
 * release is reported as its own outcome rather than as an error, so a caller can turn to the
 * source road. Both roads take the pin, host and keys from one sources value and work in temporary
 * places inside the tools folder.
 */
#include "content/native_projects/mixins_tool.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_projects/game_source.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "game/releases/release_archives.hpp"
#include "mod_package/native/mixins_tool.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {

// Download caps in bytes: 1 MiB for the checksum list and for its signature, 512 MiB for a
// prebuilt archive and 256 MiB for the source archive.
constexpr std::uint64_t k_sums_limit = 1'048'576;
constexpr std::uint64_t k_tool_archive_limit = 536'870'912;
constexpr std::uint64_t k_source_archive_limit = 268'435'456;
constexpr std::string_view k_repository = "varneth-labs/varneth-mixins";
// The first 12 digits of the revision and of the patch's digest name a pin in the
// release tag and the tools folder.
std::string patch_prefix(std::string_view patch) {
    return mod_package::native::patch_digest(patch).substr(0, 12);
}

// The same tag names the download folder and goes into the signature check of the checksum list,
// so both must be formed here. Forty e digits give "mixins-tool-eeeeeeeeeeee-" and 12 digits of
// the patch's digest.
std::string release_tag(MixinsPin const& pin) {
    return fmt::format("mixins-tool-{}-{}", pin.revision.substr(0, 12), patch_prefix(pin.patch));
}

constexpr std::string_view k_patch_name = "tools/mixins/narrow-reference-rule.patch";

std::string mixins_download_error(std::string_view why) {
    return i18n::tr_with("The varneth-mixins tool couldn't be downloaded ({why}). Try again.", {{"why", why}});
}

std::string mixins_unpack_error(std::string_view why) {
    return i18n::tr_with("Could not unpack the varneth-mixins tool: {why}", {{"why", why}});
}

std::string unusable(std::string_view name, std::string_view why) {
    // `why` is passed in as plain English text and translated here, before it is put into the
    // translated sentence.
    return i18n::tr_with("The varneth-mixins tool {name} can't be used: {why}. Its release is invalid; report it on "
                         "the game.",
                         {{"name", name}, {"why", i18n::tr(why)}});
}

void remove_tree_quietly(fs::path const& path) {
    // Cleanup is best effort: a failed removal must not replace the result of the step that called
    // for it.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Removes the folder when the step ends, however it ends.
struct TemporaryTree {
    // May also name a single file, since remove_all deletes either; the source road uses it for
    // its archive. A copy of this struct would delete the same path a second time.
    fs::path folder;
    ~TemporaryTree() { remove_tree_quietly(folder); }
};

// A release file read whole up to `limit`; nothing for a 404; `too_large` once it
// holds more.
Result<std::optional<std::string>> fetch_small(releases::CodeHost const& host, std::string const& url,
                                               std::uint64_t limit, bool& too_large) {
    std::string bytes;
    too_large = false;
    http::BodyReceiver receiver;
    receiver.on_head = [](http::Response const&) { return true; };
    receiver.on_chunk = [&](std::string_view chunk) {
        // Keeps at most one byte more than the limit, enough to tell a full file from one that is
        // too large. With a limit of 10, 8 bytes held and a chunk of 5, 3 are taken and 11 > 10
        // ends the transfer. No chunk follows that, so the subtraction can't wrap.
        bytes.append(chunk.substr(0, static_cast<std::size_t>(limit + 1 - bytes.size())));
        too_large = bytes.size() > limit;
        return !too_large;
    };
    auto answered = releases::release_by_url(host, url, receiver);
    // Stopping the transfer from the receiver can itself come back as a failure, so an error
    // counts only when the limit wasn't the cause.
    if (!answered && !too_large) {
        // A 404 is recognised by the error's text, so this must stay in step with the wording
        // release_by_url uses.
        if (answered.error() == url + " answered 404") {
            return std::optional<std::string>();
        }
        return fail(answered.error());
    }
    // When `too_large` is set these bytes are cut off at the limit plus one, so callers must look
    // at the flag before they use them.
    return std::optional<std::string>(std::move(bytes));
}

bool is_executable_file(fs::path const& path) {
    // lstat doesn't follow links, so a symbolic link is refused even when it points at a program.
    // The owner's execute bit is the one that counts.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

// Drops the archive's top folder ("varneth-mixins-{revision}/"), as the code host's
// source archives have one.
std::optional<std::string> below_top_folder(std::string_view entry) {
    // "top/src/main.rs" becomes "src/main.rs"; "top/" and a name without a slash give nothing. The
    // rest of the name is passed on as it is, ".." parts included, so checking it is left to the
    // unpacking.
    auto slash = entry.find('/');
    if (slash == std::string_view::npos || slash + 1 == entry.size()) {
        return std::nullopt;
    }
    return std::string(entry.substr(slash + 1));
}

}  // namespace

MixinsSources MixinsSources::standard() {
    auto host = releases::CodeHost::standard();
    // FIXME: the launcher's patch to the tool (tools/mixins/narrow-reference-rule.patch)
    // and the digest of the pinned source tree are not carried yet; without them the
    // source road refuses plainly, and a prebuilt must name the empty patch.
    MixinsPin pin{std::string(mod_package::native::k_mixins_tool_rev), {}, {}};
    // The prebuilt tools are published with the launcher's own releases, one tag per pin.
    auto folder = fmt::format("{}/{}/releases/download/{}", host.web, releases::k_product_repository,
                              releases::percent_encode_asset(release_tag(pin)));
    auto archive = fmt::format("{}/{}/tar.gz/{}", endpoints::endpoint(endpoints::Endpoint::GithubCodeload),
                               k_repository, pin.revision);
    // The pin and the host are moved from here, so the release folder and the archive address,
    // which read them, have to be formed before this.
    return MixinsSources{std::move(pin), std::move(host), releases::release_signing_keys(releases::k_product_repository),
                         std::move(folder), std::move(archive)};
}

fs::path mixins_tools_folder(std::string_view revision, std::string_view patch) {
    // Only the first 12 digits of the revision are used, so revisions that share them share a
    // folder for the same patch. An empty patch has a digest as well and gets a folder of its own.
    return native_mods::native_folder() / "tools" / std::string(revision.substr(0, 12)) /
           ("patched-" + patch_prefix(patch));
}

fs::path mixins_tool_path(fs::path const& tools) {
    // Also used on a freshly unpacked archive, which has the same bin layout as the folder Cargo
    // installs into.
    return tools / "bin" / "varneth-mixins";
}

Result<std::string> source_tree_digest(fs::path const& folder) {
    // The sorted order makes the digest independent of the order in which the file system lists
    // entries. Changing the order or the framing below would invalidate every pinned digest.
    auto files = TRY(native_mods::sorted_folder_files(folder));
    base::Hasher hasher(base::DigestKind::Sha256);
    for (auto const& [relative, path] : files) {
        auto bytes = TRY(base::read_whole_file(path, UINT64_MAX));
        hasher.update(relative);
        // The length is given explicitly because a view made from the literal alone would end at
        // the NUL and be empty.
        hasher.update(std::string_view("\0", 1));
        std::string size(8, '\0');
        // Writes the size lowest byte first, whatever the machine's byte order: 300 is 0x012c, so
        // the bytes are 0x2c, 0x01 and six zeros. With the size in front of the content, bytes
        // can't move from one file to the next without changing the digest.
        for (std::size_t at = 0; at < 8; ++at) {
            size[at] = static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * at)) & 0xff);
        }
        hasher.update(size);
        hasher.update(bytes);
    }
    return hasher.finish_hex();
}

Result<PrebuiltTool> fetch_prebuilt_mixins_tool(MixinsSources const& sources, fs::path const& tools,
                                                std::string_view target) {
    auto name = mod_package::native::prebuilt_tool_archive_name(target);
    bool too_large = false;
    auto sums = fetch_small(sources.host, sources.release_folder + "/SHA256SUMS", k_sums_limit, too_large);
    if (!sums) {
        return fail(mixins_download_error(sums.error()));
    }
    // Tested before the content, which is cut short in this case.
    if (too_large) {
        return fail(unusable(name, "its checksum list is too large"));
    }
    // A release without a checksum list counts as no release at all. From here on the list exists,
    // so a missing signature is an error and not a reason to fall back.
    if (!*sums) {
        return PrebuiltTool::NoPrebuilt;
    }
    if (!base::is_valid_utf8(**sums)) {
        return fail(mixins_download_error("stream did not contain valid UTF-8"));
    }
    // The list is believed only once the release's signature over it verifies.
    auto signature = fetch_small(sources.host, sources.release_folder + "/SHA256SUMS.sig", k_sums_limit, too_large);
    if (!signature) {
        return fail(mixins_download_error(signature.error()));
    }
    if (!*signature || too_large) {
        return fail(unusable(name, "its checksum list is not signed"));
    }
    // Gives back the entries of the list, and the archive's digest is later taken from these
    // rather than from the raw text.
    auto entries = releases::verify_signed_sums(release_tag(sources.pin), **sums, **signature, sources.keys);
    if (!entries) {
        return fail(unusable(name, "its checksum list is not signed by Varneth's release key"));
    }

    TRY(base::create_folders(tools, FailureText::ReasonOnly));
    // Lies inside the tools folder so that the final rename stays within one file system. The
    // random part keeps it apart from leftovers of an earlier run.
    TemporaryTree temporary{tools / (".prebuilt-" + TRY(base::random_name(8)))};
    TRY(base::create_folders(temporary.folder, FailureText::ReasonOnly));
    auto archive = temporary.folder / name;
    // Made before the download because it serves twice: as the message for an archive over the cap
    // and for a digest that differs from the listed one.
    auto mismatch = i18n::tr_with("The varneth-mixins tool {name} doesn't match its release's checksum. Try again.",
                                  {{"name", name}});
    auto digest = download_capped(sources.host, sources.release_folder + "/" + releases::percent_encode_asset(name), archive,
                                  k_tool_archive_limit, mismatch, [] { return native_mods::check_build_cancelled(); });
    if (!digest) {
        // A cancelled build and the mismatch text already read as finished messages and go out
        // unchanged; other failures are wrapped in the download error. Both are told apart by
        // comparing text.
        bool own = digest.error() == "Build cancelled" || digest.error() == mismatch;
        return fail(own ? digest.error() : mixins_download_error(digest.error()));
    }
    if (!*digest) {
        return PrebuiltTool::NoPrebuilt;
    }
    // A release that has no archive for this target has no prebuilt for it, whatever its
    // list holds; one whose archive is there but unlisted is broken.
    auto listed = std::ranges::find(*entries, name, &releases::SumsEntry::file);
    if (listed == entries->end()) {
        return fail(unusable(name, "its release lists no checksum for it"));
    }
    if (**digest != listed->digest) {
        return fail(mismatch);
    }
    auto unpacked = temporary.folder / "tool";
    TRY(base::create_folders(unpacked, FailureText::ReasonOnly));
    auto written = releases::unpack_release_archive(archive, name, unpacked);
    if (!written) {
        return fail(mixins_unpack_error(written.error()));
    }
    // A missing or unreadable identity file becomes an empty text, which fails the comparison
    // below like a wrong one.
    auto identity = base::read_whole_file(unpacked / "identity.txt").value_or("");
    // The three pinned lines must open the file whole; lines a release adds after them (how it was built) change nothing.
    if (!identity.starts_with(mod_package::native::tool_identity_text(sources.pin.patch, target))) {
        return fail(unusable(name, "it was not built from the source, patch and target this launcher pins"));
    }
    if (!is_executable_file(mixins_tool_path(unpacked))) {
        return fail(unusable(name, "it holds no executable"));
    }
    // A rename can't replace a folder that still holds files, so the old bin has to go first. This
    // comes after the last check, so a refused release leaves the installed tool in place.
    remove_tree_quietly(tools / "bin");
    std::error_code error;
    fs::rename(unpacked / "bin", tools / "bin", error);
    if (error) {
        return fail(error.message());
    }
    return PrebuiltTool::Installed;
}

Result<void> build_mixins_tool_from_source(MixinsSources const& sources, bool announce, std::string_view target,
                                           native_toolchain::RustToolchain const& toolchain, fs::path const& tools) {
    auto const& pin = sources.pin;
    // Stops before the log or the disk is touched: without a digest the tree couldn't be proven,
    // and without a patch the tool would not be the pinned one.
    if (pin.patch.empty() || pin.source_tree_sha256.empty()) {
        return fail(std::string(i18n::tr("Building the varneth-mixins tool from source isn't built yet: this "
                                         "launcher carries no patch for it.")));
    }
    if (announce) {
        TRY(native_mods::append_native_build_log(i18n::tr_with(
            "varneth-mixins tool: no prebuilt for {target}; building from source (once per pin)",
            {{"target", target}})));
    }
    TRY(base::create_folders(tools, FailureText::ReasonOnly));
    auto source = tools / ".source";
    // A run that ended early can leave this folder behind. Old files in it would enter the tree
    // digest and make a good archive fail.
    remove_tree_quietly(source);
    TRY(base::create_folders(source, FailureText::ReasonOnly));
    {
        // The enclosing block ends the archive's life as soon as it is unpacked, so it isn't kept
        // on disk during the long Cargo build.
        TemporaryTree download{tools / (".source-" + TRY(base::random_name(8)) + ".tar.gz")};
        auto larger = i18n::tr_with("The source archive is larger than {size}.",
                                    {{"size", native_mods::megabytes_label(k_source_archive_limit)}});
        auto digest = download_capped(sources.host, sources.source_archive, download.folder, k_source_archive_limit,
                                      larger, [] { return native_mods::check_build_cancelled(); });
        if (!digest) {
            bool own = digest.error() == "Build cancelled" || digest.error() == larger;
            return fail(own ? digest.error()
                            : i18n::tr_with("Source interrupted: {error}", {{"error", digest.error()}}));
        }
        // Unlike on the prebuilt road, a 404 is a failure here, as there is no further place to
        // get the tool from.
        if (!*digest) {
            return fail(i18n::tr_with("Source interrupted: {error}", {{"error", sources.source_archive + " answered 404"}}));
        }
        auto unpacked = releases::unpack_release_archive(download.folder, "source.tar.gz", source,
                                                         {.place = below_top_folder,
                                                          .cancelled = [] { return native_mods::check_build_cancelled(); }});
        if (!unpacked) {
            return fail(i18n::tr_with("Could not unpack the source: {error}", {{"error", unpacked.error()}}));
        }
    }
    // Has to run before the patch, because the pinned digest describes the tree as it was
    // downloaded.
    auto tree = TRY(source_tree_digest(source));
    if (tree != pin.source_tree_sha256) {
        // The refused tree is deleted, so nothing later can build from it.
        remove_tree_quietly(source);
        return fail(i18n::tr_with("The varneth-mixins source of {revision} doesn't match its pinned digest, so it was "
                                  "not built.",
                                  {{"revision", pin.revision}}));
    }
    if (auto patched = mod_package::native::apply_patch(source, pin.patch); !patched) {
        return fail("E_MIXINS_PATCH: {} does not apply to varneth-mixins {}: {}", k_patch_name, pin.revision,
                    patched.error());
    }
    auto command = native_toolchain::pinned_toolchain_env(toolchain, native_toolchain::toolchain_cargo_path(toolchain));
    command.priority = native_mods::ToolPriority::Lowest;
    native_toolchain::cargo_target_config(toolchain, command);
    // --locked makes Cargo keep to the versions in the source's own lock file. --root makes it
    // install into the bin folder under `tools`, where mixins_tool_path looks for the program.
    for (auto argument : {std::string("install"), std::string("--locked"), std::string("--path"),
                          (source / "crates" / "varneth-mixins-cli").string(), std::string("--root"), tools.string()}) {
        command.args.push_back(std::move(argument));
    }
    // The result is held until the source is removed, so the folder goes away after a failed build
    // as well as a good one.
    auto built = native_mods::run_build_command(std::move(command), "Building varneth-mixins");
    remove_tree_quietly(source);
    return built;
}

}  // namespace varneth::native_projects
