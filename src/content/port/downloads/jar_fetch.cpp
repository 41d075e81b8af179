/*
 * Works through the selected rows of a port in order and gives each one found in the pack an
 * outcome. fetch_port_jars loads the pack, indexes the user's instance once if there is one, then
 * hands row after row to fetch_one, which tries a jar already in place, then a copy from the
 * instance, then a download. A row's failure becomes its outcome and the run goes on; a loader
 * failure is only told to `progress`. The outcomes are then written to fetch.json and counted for
 * the closing line.
 */
#include "content/port/downloads/jar_fetch.hpp"

#include <nlohmann/json.hpp>

#include "base/file_copy.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "port_pack/checked_write.hpp"
#include "content/port/downloads/jar_download.hpp"

namespace varneth::port::downloads {

using port_pack::FetchHow;
using port_pack::FetchOutcome;
using port_pack::Pack;
using port_pack::PackFile;
using port_pack::Placement;
using port_pack::Record;
using port_pack::digest_file_capped;
using port_pack::last_path_segment;
using port_pack::load_pack;
using port_pack::write_fetched;

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view k_needs_key = "on CurseForge only: choose your installed instance, or put the jar in jars/";

// Guards the join to jars/, where a separator, a colon or ".." could lead to another place. The
// length 4 is given because the set ends in a NUL, at which a view made from the bare literal
// would stop. "a.jar" passes; "", ".." and "a:b.jar" are refused.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\:\0", 4)) ==
                                                             std::string_view::npos;
}

// Asked only about outcomes other than Present, Downloaded and Local, so the default never labels
// a jar that arrived.
std::string_view status_word(FetchHow how) {
    switch (how) {
    case FetchHow::NeedsKey:
        return "CurseForge downloads coming soon";
    case FetchHow::NotFound:
        return "not found";
    default:
        return "failed";
    }
}

// The whole text must be 40 hex digits, in either case; a digest followed by a file name, or an
// error page, is refused.
bool is_sha1_text(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A file that can't be digested, a missing one included, doesn't match. Without a SHA-1 from the
// pack, a file that can be digested is taken as the right one.
bool matches_sha1(fs::path const& path, std::optional<std::string> const& sha1) {
    auto digest = digest_file_capped(base::DigestKind::Sha1, path);
    if (!digest) {
        return false;
    }
    return !sha1 || base::equal_ignoring_ascii_case(*digest, *sha1);
}

// A jar from the user's instance, copied over whatever stands at the destination.
// A failure names the side that failed: the jar read, or the place it was going to.
Result<void> copy_jar(fs::path const& source, fs::path const& destination) {
    if (auto copied = base::copy_file_replacing(source, destination, {.follow = base::FollowLinks::Yes}); !copied) {
        return fail(base::utf8_lossy(copied.error().text));
    }
    return {};
}

struct Instance {
    InstanceJars jars;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> addons;
};

// The addon list is a bonus: if minecraftinstance.json is missing, doesn't parse or has no
// "installedAddons", the jar index is returned with an empty map. Depth 3 reaches jars up to three
// folders down, so mods/deep/b.jar is found.
Instance read_instance(fs::path const& folder) {
    Instance instance{index_instance_jars(folder, 3), {}};
    auto text = base::read_whole_file(folder / "minecraftinstance.json");
    if (text) {
        if (auto value = base::parse_json(*text, {.duplicate_keys = base::DuplicateKeys::LastWins})) {
            if (value->is_object() && value->contains("installedAddons")) {
                instance.addons = addon_file_names((*value)["installedAddons"]);
            }
        }
    }
    return instance;
}

// The outcome's detail depends on its kind: the source path for Local, the address for Downloaded,
// nothing for Present, a reason for the rest. `number` and `count` serve only the progress line.
FetchOutcome fetch_one(FetchRequest const& request, Pack const& pack, Cache const& cache, Record const& row,
                       PackFile const& file, std::optional<Instance> const& instance, std::size_t number,
                       std::size_t count) {
    auto name = std::string(last_path_segment(file));
    if (!is_plain_name(name)) {
        return {row.key, name, FetchHow::Failed, fmt::format("{} is not a plain file name", name)};
    }
    auto destination = request.port / "jars" / name;
    // A row that already carries a jar is present without a look at the disk. Otherwise the digest
    // decides, so a cut-off or outdated file is fetched again and replaced.
    if (row.jar || matches_sha1(destination, file.sha1)) {
        return {row.key, name, FetchHow::Present, ""};
    }
    if (instance) {
        std::optional<fs::path> source;
        // With a SHA-1 the content decides: a renamed copy is found, and a jar of the same name
        // with other bytes is not. Names are compared only when the pack gives no digest.
        if (file.sha1) {
            // The index keys are lower case, while the pack may write its digest in capitals.
            auto found = instance->jars.by_sha1.find(base::ascii_lower(*file.sha1));
            if (found != instance->jars.by_sha1.end()) {
                source = found->second;
            }
        } else {
            // The name in a CurseForge file's path may be a placeholder: "mods/curseforge-1-2"
            // with ids 1 and 2 is looked up under the installed name listed for {1, 2}, or under
            // its own name if there is none.
            auto lookup = name;
            if (file.curseforge) {
                if (auto addon = instance->addons.find(*file.curseforge); addon != instance->addons.end()) {
                    lookup = addon->second;
                }
            }
            if (auto found = instance->jars.by_name.find(lookup); found != instance->jars.by_name.end()) {
                source = found->second;
            }
        }
        if (source) {
            // Once a source is found the row ends here; a failed copy doesn't fall back to a
            // download.
            auto copied = copy_jar(*source, destination);
            if (!copied) {
                return {row.key, name, FetchHow::Failed, copied.error()};
            }
            return {row.key, name, FetchHow::Local, base::utf8_lossy(source->native())};
        }
    }
    auto url = allowed_version_file(file, cache, request.hosts);
    if (!url) {
        if (pack.format == "curseforge" || file.curseforge) {
            return {row.key, name, FetchHow::NeedsKey, std::string(k_needs_key)};
        }
        return {row.key, name, FetchHow::NotFound, "no download link in the pack"};
    }
    if (request.progress) {
        request.progress(fmt::format("{}/{} {}", number, count, name));
    }
    std::optional<std::string_view> sha1;
    if (file.sha1) {
        sha1 = *file.sha1;
    }
    auto downloaded = download_checked(*url, sha1, destination, Placement::Replace, request.allowed_hosts,
                                       request.fetch);
    if (!downloaded) {
        return {row.key, name, FetchHow::Failed, downloaded.error()};
    }
    return {row.key, name, FetchHow::Downloaded, *url};
}

// The loader's checksum through the same allow-listed fetch as the jar itself.
Result<void> fetch_loader(FetchRequest const& request, fs::path const& path, std::string const& url) {
    auto sha1_url = url + ".sha1";
    std::string body;
    // Starts as a failure, so that a request without a fetch ends at the checksum test below.
    Result<FetchEnd> fetched = fail("{}: no SHA-1", sha1_url);
    if (request.fetch) {
        fetched = request.fetch(sha1_url, request.allowed_hosts, [&](std::string_view piece) -> Result<void> {
            // Bounds what is held in memory: with 1000 bytes kept, a piece of 24 still fits and
            // one of 25 ends the request.
            if (body.size() + piece.size() > 1024) {
                return fail("{}: no SHA-1", sha1_url);
            }
            body += piece;
            return {};
        });
    }
    // A checksum file may end in a newline, which would make the text 41 characters long and fail
    // the test below.
    auto sha1 = std::string(base::trim_white_space(body));
    TRY(base::create_folders(path.parent_path(), FailureText::ReasonOnly));
    // A failed request, a 404 and a malformed digest share one text. The jar is requested only
    // after this test, so it never lands without a checksum to compare.
    if (!fetched || *fetched != FetchEnd::Body || !is_sha1_text(sha1)) {
        return fail("{}: no SHA-1", sha1_url);
    }
    return download_checked(url, sha1, path, Placement::Replace, request.allowed_hosts, request.fetch);
}

}  // namespace

bool content_data_filter(Record const& row) {
    return row.mod_class == "content" && row.tier == "data";
}

InstanceJars index_instance_jars(fs::path const& folder, int depth) {
    InstanceJars jars;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    // An error from the listing ends the walk of this folder without a throw and keeps what was
    // indexed so far. Of two jars with the same name or digest the one met later wins, and the
    // order of a listing is unspecified.
    for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
        std::error_code kind_error;
        auto const& path = listing->path();
        // Links to folders are followed, so the depth limit is also what ends a link that points
        // back up the tree.
        if (listing->is_directory(kind_error)) {
            if (depth > 0) {
                auto below = index_instance_jars(path, depth - 1);
                for (auto& [sha1, jar] : below.by_sha1) {
                    jars.by_sha1[sha1] = std::move(jar);
                }
                for (auto& [name, jar] : below.by_name) {
                    jars.by_name[name] = std::move(jar);
                }
            }
            continue;
        }
        if (path.extension() != ".jar") {
            continue;
        }
        if (auto sha1 = digest_file_capped(base::DigestKind::Sha1, path)) {
            jars.by_sha1[*sha1] = path;
        }
        jars.by_name[base::utf8_lossy(path.filename().native())] = path;
    }
    return jars;
}

// Malformed entries are passed over one by one, so they don't cost the rest. {"addonID": 1,
// "installedFile": {"id": 2, "fileName": "d.jar"}} gives names[{1, 2}] = "d.jar"; a repeated pair
// of ids keeps the last name.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> addon_file_names(Json const& installed_addons) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> names;
    if (!installed_addons.is_array()) {
        return names;
    }
    auto id_of = [](Json const& value, std::string_view key) -> std::optional<std::uint64_t> {
        auto found = value.find(key);
        // A value built in code may hold a positive id as a signed integer, while parsed text
        // gives an unsigned one, so both are taken. Negative ids are refused before the conversion
        // could wrap them to huge numbers.
        if (found == value.end() || !(found->is_number_unsigned() ||
                                      (found->is_number_integer() && found->get<std::int64_t>() >= 0))) {
            return std::nullopt;
        }
        return found->get<std::uint64_t>();
    };
    for (auto const& addon : installed_addons) {
        if (!addon.is_object()) {
            continue;
        }
        auto project = id_of(addon, "addonID");
        auto file = addon.find("installedFile");
        if (!project || file == addon.end() || !file->is_object()) {
            continue;
        }
        auto file_id = id_of(*file, "id");
        auto name = file->find("fileName");
        if (file_id && name != file->end() && name->is_string()) {
            names[{*project, *file_id}] = name->get<std::string>();
        }
    }
    return names;
}

Result<std::vector<FetchOutcome>> fetch_port_jars(FetchRequest const& request) {
    auto pack = TRY(load_pack(request.port / "pack.json"));
    auto cache = load_modrinth_cache(request.port / "modrinth.json");
    // Points into `pack.files`, which must not change while the map is in use. If two files share
    // a path, the later one is kept.
    std::map<std::string, PackFile const*> files;
    for (auto const& file : pack.files) {
        files[file.path] = &file;
    }
    TRY(base::create_folders(request.port / "jars"));
    std::optional<Instance> instance;
    if (request.instance) {
        instance = read_instance(*request.instance);
    }
    std::vector<Record const*> selected;
    for (auto const& row : request.rows) {
        if (request.select(row)) {
            selected.push_back(&row);
        }
    }
    std::vector<FetchOutcome> outcomes;
    // A row whose path the pack doesn't hold gets no outcome but still counts in the numbering:
    // with seven selected rows and six outcomes, the first download is announced as "1/7".
    for (std::size_t i = 0; i < selected.size() && !pack.files.empty(); ++i) {
        auto found = files.find(selected[i]->path);
        if (found == files.end()) {
            continue;
        }
        auto outcome = fetch_one(request, pack, cache, *selected[i], *found->second, instance, i + 1, selected.size());
        if (request.progress && outcome.how != FetchHow::Present && outcome.how != FetchHow::Downloaded &&
            outcome.how != FetchHow::Local) {
            request.progress(fmt::format("{}: {} ({})", outcome.key, status_word(outcome.how), outcome.detail));
        }
        outcomes.push_back(std::move(outcome));
    }
    if (auto loader = neoforge_loader_download(request.port, pack.loader, pack.loader_version, request.hosts)) {
        std::error_code error;
        // symlink_status looks at the path itself, so even a dangling link counts as something
        // standing there and is left alone.
        if (!fs::exists(fs::symlink_status(loader->first, error))) {
            auto fetched = fetch_loader(request, loader->first, loader->second);
            if (request.progress) {
                request.progress(fetched ? fmt::format("loader: {}", base::utf8_lossy(loader->first.native()))
                                         : fmt::format("loader: {} (structures keep only vanilla biome tags)",
                                                       fetched.error()));
            }
        }
    }
    TRY(write_fetched(request.port / "fetch.json", outcomes));
    // A kind that didn't occur is read as zero below, because operator[] creates the missing
    // entry.
    std::map<FetchHow, std::size_t> counts;
    for (auto const& outcome : outcomes) {
        ++counts[outcome.how];
    }
    if (request.progress) {
        request.progress(fmt::format("jars: {} downloaded, {} copied, {} already here, {} on CurseForge only "
                                     "(CurseForge downloads coming soon), {} not found, {} failed",
                                     counts[FetchHow::Downloaded], counts[FetchHow::Local], counts[FetchHow::Present],
                                     counts[FetchHow::NeedsKey], counts[FetchHow::NotFound], counts[FetchHow::Failed]));
    }
    return outcomes;
}

}  // namespace varneth::port::downloads
