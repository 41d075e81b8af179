/*
 * Runs the version download from end to end against a canned local server that stands in for
 * Mojang, then checks the result, the reported lines, the files on disk and the requests the
 * server saw. A test builds a version file as JSON, and building each entry also registers its
 * bytes with the server, so the digests and addresses agree unless a test changes them on purpose.
 * The fixture's run step serves the finished JSON under its own SHA-1 and pins that digest, so
 * changes to the JSON must come before it. The server, the temporary folder and the cancel flag
 * are shared by the runs of one test, so tests that run more than once reset the request record,
 * the flag or the folder where it matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/version_files.hpp"
#include "support/canned_server.hpp"
#include "support/temp_root.hpp"

namespace varneth::downloads {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::TempRoot;

// Stands in the version file's address, in its folder and file names and in the reported lines, so
// the expected texts are built from it instead of repeating it.
constexpr char const* kVersion = "1.0-test";

std::string sha1_hex_of(std::string const& bytes) {
    return base::digest_hex(base::DigestKind::Sha1, bytes);
}

// Bytes that differ from file to file: the name repeated to a length of its own.
std::string bytes_for(std::string const& name) {
    // The name is added whole until the length is reached, so the result can pass it: "client" has
    // 6 letters, the limit is 100 + 6 * 13 = 178, and 30 repeats give 180 bytes. The name must not
    // be empty, because adding nothing would keep the loop running. The same name gives the same
    // bytes, which lets a test work out a digest again later instead of storing it.
    std::string bytes;
    while (bytes.size() < 100 + name.size() * 13) {
        bytes += name;
    }
    return bytes;
}

std::string upper(std::string text) {
    for (char& c : text) {
        // std::toupper is defined only for values of unsigned char and EOF, so a negative char has
        // to be converted first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Mojang in miniature: files served by their path from one canned server, each request
// kept.
struct MiniMojang : testing::CannedServer {
    // A served file as a version file's entry: url, sha1 and size.
    Json entry(std::string const& path, std::string const& bytes) {
        // The path is registered as it is and also joined straight to the base address, so it must
        // start with a slash. A later entry for the same path puts new bytes in place of the old
        // ones, which is how a test swaps the asset index.
        reply(path, bytes);
        // The ordered JSON type keeps the keys as inserted: sha1, size, url. The fault cases
        // compare error texts that quote a whole entry, so changing this order would break them.
        return Json{{"sha1", sha1_hex_of(bytes)}, {"size", bytes.size()}, {"url", base_url() + path}};
    }
};

struct RunResult {
    // Whether every file, the sounds too, is in place.
    Result<bool> result;
    // The lines reported, without the once-a-second progress lines.
    std::vector<std::string> lines;
};

// GoogleTest builds a new fixture for each test, so no server replies, files or cancel state pass
// from one test to the next. Within one test they do persist between runs.
class VersionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set in the environment of whoever runs the tests could take the requests meant
        // for the local server, so both spellings of each variable are cleared before any download
        // context is built.
        for (char const* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
            root.env().unset(name);
        }
    }

    // A library entry ("path" added) served under /libraries.
    Json library_file(std::string const& path) {
        Json entry = mojang.entry("/libraries/" + path, bytes_for(path));
        entry["path"] = path;
        return entry;
    }

    // An asset index of these objects, with each object's bytes served by its hash.
    Json asset_object(std::string const& name, bool with_size = true) {
        // The word "object" in front keeps these bytes apart from those of other files with the
        // same short name. Tests that need the hash later compute it from the same text, for
        // example bytes_for("object one").
        std::string bytes = bytes_for("object " + name);
        std::string hash = sha1_hex_of(bytes);
        // Objects are served under a folder named by the first two characters of their hash, and
        // /objects is the resources host that run_pinned passes on. A hash starting with "ab" is
        // therefore asked for at /objects/ab/ab...
        mojang.reply("/objects/" + hash.substr(0, 2) + "/" + hash, bytes);
        Json object{{"hash", hash}};
        if (with_size) {
            object["size"] = bytes.size();
        }
        return object;
    }

    Json asset_index_entry(Json const& index) {
        // The index is turned into text here, so its sha1 and size describe exactly what is
        // served; changing the index JSON afterwards has no effect. The id, not the address, names
        // the file on disk: "5" becomes assets/indexes/5.json.
        Json entry = mojang.entry("/indexes/5.json", index.dump());
        entry["id"] = "5";
        return entry;
    }

    // A version with a client, one library, a logging configuration and two sounds.
    Json small_version() {
        // Each call registers all the replies again. That restores the standard asset index after
        // a fault case has replaced it under the same address.
        Json version;
        version["downloads"]["client"] = mojang.entry("/client.jar", bytes_for("client"));
        version["libraries"] = Json::array({Json{{"downloads", {{"artifact", library_file("base/base.jar")}}}}});
        Json log = mojang.entry("/log.xml", bytes_for("log"));
        // Differs from the served name log.xml on purpose: the file is expected on disk as
        // assets/log_configs/client-1.12.xml, which shows that the id decides the name.
        log["id"] = "client-1.12.xml";
        version["logging"]["client"]["file"] = log;
        version["assetIndex"] = asset_index_entry(
            Json{{"objects", {{"sound/one.ogg", asset_object("one")}, {"sound/two.ogg", asset_object("two")}}}});
        return version;
    }

    RunResult run(Json const& version, fs::path const& game, std::string client_sha1 = "", LibraryRule const& rule = {}) {
        std::string text = version.dump(2);
        // The digest is taken from the very text that is served, because it appears both in the
        // address and in the pin. Any change to the version gives another digest and so another
        // address. An empty client_sha1 pins no client digest, and the one in the version file is
        // then used.
        std::string digest = sha1_hex_of(text);
        mojang.reply(fmt::format("/v1/packages/{}/{}.json", digest, kVersion), text);
        return run_pinned(downloads::MinecraftPin{kVersion, std::move(client_sha1), {digest}}, game, rule);
    }

    // Runs with the version file that the pin names, as the server has it.
    RunResult run_pinned(downloads::MinecraftPin const& pin, fs::path const& game, LibraryRule const& rule = {}) {
        DownloadSettings settings;
        // One retry with a wait unit of a millisecond keeps the cases that end in a 404 or a
        // refused file short.
        settings.backoff_unit = 1ms;
        settings.retries = 1;
        DownloadContext context = build_download_context(settings).value();
        VersionHosts hosts{mojang.base_url(), mojang.base_url() + "/objects"};
        // Uses the same context and cancel flag as the other downloads of the run. Context and
        // outcome are captured by reference, which holds because the download blocks until it is
        // done and both outlive the call.
        auto fetch = [&](std::string const& url) { return fetch_bytes(context, url, cancel); };
        RunResult outcome;
        auto report = [&](std::string const& line) {
            // How many progress lines appear depends on how long the run takes, so they are left
            // out; otherwise the tests could not compare the list of lines exactly.
            if (line.find(" files complete, ") == std::string::npos) {
                outcome.lines.push_back(line);
            }
        };
        outcome.result = download_version_files_with(context, hosts, pin, game, "linux", fetch, cancel, report, rule);
        return outcome;
    }

    TempRoot root;
    MiniMojang mojang;
    // Stays true once set, so a test that runs again after a cancellation must set it back to
    // false first.
    std::atomic<bool> cancel{false};
};

// The text, or the text of a failed download, which ends with how long it took.
bool same_or_timed(std::string const& text, std::string const& expected) {
    // Accepts "X" itself or "X (after 0.1s)" when "X" is expected. The time differs from run to
    // run, so only the text around it is compared.
    return text == expected || (text.starts_with(expected + " (after ") && text.ends_with("s)"));
}

std::vector<fs::path> files_under(fs::path const& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    // The error code form yields no entries for a folder that does not exist, instead of throwing.
    // Paths are made relative to the folder and sorted, since the order of a directory walk is not
    // specified and callers compare whole lists.
    for (auto const& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file()) {
            found.push_back(fs::relative(entry.path(), folder));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A caller's rule replaces the OS-name reading: here the x86 library is refused.
TEST_F(VersionFilesTest, ACallersLibraryRuleDecides) {
    Json version = small_version();
    // The first library carries a rule that names only an architecture. The built-in reading would
    // let it apply and fetch the jar, as the next test shows, so its absence here proves that the
    // caller's rule was used in place of that reading and not in addition to it.
    version["libraries"] = Json::array(
        {Json{{"rules", Json::array({{{"action", "allow"}, {"os", {{"arch", "x86"}}}}})},
              {"downloads", {{"artifact", library_file("x86-only.jar")}}}},
         Json{{"downloads", {{"artifact", library_file("kept.jar")}}}}});
    std::vector<std::string> asked;
    auto rule = [&](Json const& library, std::string const& os) {
        asked.push_back(os);
        return !library.contains("rules");
    };
    fs::path game = root.path() / "game";
    auto outcome = run(version, game, "", rule);
    ASSERT_TRUE(outcome.result) << outcome.result.error();
    EXPECT_TRUE(fs::exists(game / "libraries/kept.jar"));
    EXPECT_FALSE(fs::exists(game / "libraries/x86-only.jar"));
    // Two entries for two libraries: the rule is asked once for each and receives the OS name
    // given to the download.
    EXPECT_EQ(asked, (std::vector<std::string>{"linux", "linux"}));
}

TEST_F(VersionFilesTest, RulesNativesAndSizesDecideWhatIsDownloaded) {
    // Each library and the paths under "libraries" it must bring.
    struct Case {
        char const* name;
        Json library;
        std::vector<std::string> paths;
    };
    auto artifact_only = [&](std::string const& path) { return Json{{"artifact", library_file(path)}}; };
    auto with_rules = [&](std::string const& path, Json rules) {
        return Json{{"rules", std::move(rules)}, {"downloads", artifact_only(path)}};
    };
    // Puts a size that is wrong or unusable in place of the true one while the digest stays right.
    // The file must still arrive whole, so such a size may not be enforced: fraction.jar claims
    // 3.0 but has 264 bytes.
    auto sized = [&](std::string const& path, Json size) {
        Json entry = library_file(path);
        entry["size"] = std::move(size);
        return Json{{"downloads", {{"artifact", entry}}}};
    };
    Json empty_file = mojang.entry("/libraries/empty.jar", "");
    empty_file["path"] = "empty.jar";
    // The last rule that applies decides. On linux, an allow followed by a disallow for osx leaves
    // the allow standing, while a disallow for linux turns it over. No rules at all means fetch,
    // but an empty list, or a list where nothing applies, means refuse. Natives add to the
    // artifact and do not replace it, and a native that cannot be found is passed over without
    // failing the run.
    std::vector<Case> cases = {
        {"no rules", Json{{"downloads", artifact_only("plain.jar")}}, {"plain.jar"}},
        {"empty rules", with_rules("empty-rules.jar", Json::array()), {}},
        {"allow, then another action for another system",
         with_rules("allow-then-osx.jar", Json::array({{{"action", "allow"}},
                                                        {{"action", "disallow"}, {"os", {{"name", "osx"}}}}})),
         {"allow-then-osx.jar"}},
        {"last rule refuses linux",
         with_rules("refused.jar", Json::array({{{"action", "allow"}},
                                                {{"action", "disallow"}, {"os", {{"name", "linux"}}}}})),
         {}},
        {"only an allow for another system",
         with_rules("windows-only.jar", Json::array({{{"action", "allow"}, {"os", {{"name", "windows"}}}}})), {}},
        {"a rule with only an architecture applies",
         with_rules("arch-only.jar", Json::array({{{"action", "allow"}, {"os", {{"arch", "x86"}}}}})),
         {"arch-only.jar"}},
        {"a rule without action refuses",
         with_rules("no-action.jar", Json::array({{{"os", {{"name", "linux"}}}}})), {}},
        {"artifact and native",
         Json{{"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}},
              {"downloads",
               {{"artifact", library_file("n/lib.jar")},
                {"classifiers", {{"natives-linux", library_file("n/lib-natives-linux.jar")},
                                 {"natives-windows", library_file("n/lib-natives-windows.jar")}}}}}},
         {"n/lib.jar", "n/lib-natives-linux.jar"}},
        {"native alone",
         Json{{"natives", {{"linux", "natives-linux"}}},
              {"downloads", {{"classifiers", {{"natives-linux", library_file("alone/natives-linux.jar")}}}}}},
         {"alone/natives-linux.jar"}},
        {"native missing from the classifiers",
         Json{{"natives", {{"linux", "natives-linux"}}},
              {"downloads",
               {{"artifact", library_file("half/lib.jar")},
                {"classifiers", {{"natives-osx", library_file("half/lib-natives-osx.jar")}}}}}},
         {"half/lib.jar"}},
        {"every ${arch} becomes 64",
         Json{{"natives", {{"linux", "natives-${arch}-x${arch}"}}},
              {"downloads", {{"classifiers", {{"natives-64-x64", library_file("arch/natives-64-x64.jar")},
                                              {"natives-${arch}-x${arch}", library_file("arch/raw.jar")}}}}}},
         {"arch/natives-64-x64.jar"}},
        {"a natives value that is no text", Json{{"natives", {{"linux", 5}}}, {"downloads", artifact_only("nt.jar")}},
         {"nt.jar"}},
        {"only a name", Json{{"name", "com.example:nothing:1.0"}}, {}},
        // Listed twice, fetched once: the second finds the first in place.
        {"the same library again", Json{{"downloads", artifact_only("plain.jar")}}, {"plain.jar"}},
        {"size 0", Json{{"downloads", {{"artifact", empty_file}}}}, {"empty.jar"}},
        {"negative size", sized("negative.jar", -1), {"negative.jar"}},
        {"size with a fraction", sized("fraction.jar", 3.0), {"fraction.jar"}},
        {"size as text", sized("text.jar", "12"), {"text.jar"}},
    };
    Json version = small_version();
    version["libraries"] = Json::array();
    std::size_t count = 0;
    for (Case const& c : cases) {
        version["libraries"].push_back(c.library);
        // Adds up list entries, not distinct files. plain.jar stands in two cases and counts
        // twice, so the reported line says 14 libraries while 13 files land on disk.
        count += c.paths.size();
    }
    // Five entries lead to three files: the two entries for "b" share a hash, and the one without
    // a hash is skipped without failing the sounds.
    Json objects = {{"a", asset_object("a")},
                    // One hash twice: one download, with the size of the later entry.
                    {"b-first", asset_object("b", false)},
                    {"b-again", asset_object("b")},
                    {"no hash", {{"size", 3}}}};
    // Written in capitals by the index: fetched and kept under the hash as written.
    Json upper_case = asset_object("c");
    std::string upper_hash = upper(upper_case["hash"].get<std::string>());
    // The helper has served the object only under its lower-case hash, so the address in capitals
    // needs a reply of its own. Both the two-character folder and the file name use the capitals.
    mojang.reply("/objects/" + upper_hash.substr(0, 2) + "/" + upper_hash, bytes_for("object c"));
    upper_case["hash"] = upper_hash;
    objects["c"] = upper_case;
    version["assetIndex"] = asset_index_entry(Json{{"objects", objects}});

    fs::path game = root.path() / "minecraft";
    RunResult first = run(version, game);
    ASSERT_TRUE(first.result) << first.result.error();
    EXPECT_EQ(first.lines,
              (std::vector<std::string>{fmt::format("Downloading the {} version file from Mojang", kVersion),
                                        fmt::format("Downloading Minecraft {} from Mojang: the game and {} libraries",
                                                    kVersion, count),
                                        "Downloading the sounds (3 files)"}));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::string const& path : c.paths) {
            // The value is empty when the file is missing, which keeps a missing file apart from
            // an existing one with no bytes; empty.jar depends on that difference.
            auto bytes = base::read_file_if_exists(game / "libraries" / path).value();
            ASSERT_TRUE(bytes) << path;
            EXPECT_EQ(*bytes, path == "empty.jar" ? "" : bytes_for(path));
        }
    }
    std::vector<fs::path> expected = {fs::path("assets/indexes/5.json"), fs::path("assets/log_configs/client-1.12.xml")};
    for (char const* name : {"a", "b", "c"}) {
        std::string hash = sha1_hex_of(bytes_for(std::string("object ") + name));
        if (std::string(name) == "c") {
            hash = upper(hash);
        }
        expected.push_back(fs::path("assets/objects") / hash.substr(0, 2) / hash);
    }
    for (Case const& c : cases) {
        for (std::string const& path : c.paths) {
            expected.push_back(fs::path("libraries") / path);
        }
    }
    expected.push_back(fs::path("versions") / kVersion / (std::string(kVersion) + ".jar"));
    expected.push_back(fs::path("versions") / kVersion / (std::string(kVersion) + ".json"));
    std::sort(expected.begin(), expected.end());
    // std::unique removes only neighbours, so the list must be sorted first. This drops the second
    // plain.jar, and the sorted order also matches what files_under returns.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    // Exactly these files: nothing refused by a rule, no part file left.
    EXPECT_EQ(files_under(game), expected);
    EXPECT_EQ(base::read_whole_file(game / "versions" / kVersion / (std::string(kVersion) + ".jar")).value(),
              bytes_for("client"));
    EXPECT_EQ(mojang.times_asked("/libraries/plain.jar"), 1u);

    // A second run finds everything in place and asks the server for nothing.
    mojang.forget_seen();
    RunResult second = run(version, game);
    ASSERT_TRUE(second.result) << second.result.error();
    // The version file, the index and every object must be recognised on disk for this to hold.
    // One line fewer is reported than in the first run, which gave three.
    EXPECT_TRUE(mojang.seen().empty());
    EXPECT_EQ(second.lines.size(), 2u);
}

TEST_F(VersionFilesTest, FaultsInTheVersionFileOrTheSounds) {
    struct Case {
        char const* name;
        std::function<void(Json&)> change;
        // The failure, or nothing for success.
        std::optional<std::string> error;
        // The start of a line that must have been reported; "{game}" stands for the game
        // folder.
        std::string line;
        // Whether the client jar was downloaded.
        bool client;
        // A failing download stops the others, so a client jar not yet asked for by then
        // is never asked for: the jar is fetched at most once, perhaps not at all.
        bool client_may_stop = false;
    };
    // Reported before the asset index entry is looked at, so the faults in that entry expect this
    // line as well as an error. The number is the single library of small_version, and the wording
    // does not change for one.
    std::string version_line = fmt::format("Downloading Minecraft {} from Mojang: the game and 1 libraries", kVersion);
    std::vector<Case> cases = {
        {"libraries not an array", [](Json& v) { v["libraries"] = Json::object(); },
         "The version file has no libraries", "", false},
        {"no libraries at all", [&](Json& v) { v["libraries"] = Json::array(); }, std::nullopt,
         fmt::format("Downloading Minecraft {} from Mojang: the game and 0 libraries", kVersion), true},
        {"no asset index", [](Json& v) { v.erase("assetIndex"); }, "The version file has no url in null",
         version_line, false},
        {"no client digest anywhere",
         [](Json& v) {
             // With no digest in the pin or the entry there is nothing to check the jar against,
             // so the run must fail. The size and address are replaced by fixed short values so
             // that the quoted entry is the same on every run.
             v["downloads"]["client"].erase("sha1");
             v["downloads"]["client"]["size"] = 7;
             v["downloads"]["client"]["url"] = "u";
         },
         R"(The version file has no sha1 in {"size":7,"url":"u"})", "", false},
        {"a library without url", [](Json& v) { v["libraries"][0]["downloads"]["artifact"].erase("url"); },
         fmt::format(R"(The version file has no url in {{"sha1":"{}","size":{},"path":"base/base.jar"}})",
                     sha1_hex_of(bytes_for("base/base.jar")), bytes_for("base/base.jar").size()),
         "", false},
        {"bad asset hash",
         [&](Json& v) {
             // One character short of the 40 a SHA-1 has in hexadecimal. The next case has the
             // right length but a letter outside the hexadecimal digits, so each of the two checks
             // is tested alone.
             v["assetIndex"] = asset_index_entry(Json{{"objects", {{"x", {{"hash", std::string(39, 'a')}}}}}});
         },
         std::nullopt,
         fmt::format("The sounds could not all be downloaded: Bad asset hash \"{}\" in the asset index",
                     std::string(39, 'a')),
         true},
        {"asset hash with a letter after f",
         [&](Json& v) {
             v["assetIndex"] = asset_index_entry(Json{{"objects", {{"x", {{"hash", std::string(40, 'g')}}}}}});
         },
         std::nullopt,
         fmt::format("The sounds could not all be downloaded: Bad asset hash \"{}\" in the asset index",
                     std::string(40, 'g')),
         true},
        {"asset index without objects",
         [&](Json& v) { v["assetIndex"] = asset_index_entry(Json{{"objects", Json::array()}}); }, std::nullopt,
         "The sounds could not all be downloaded: The asset index has no objects", true},
        {"asset index that is no JSON",
         [&](Json& v) {
             // The entry's digest matches these cut-off bytes, so the file passes the download and
             // fails only when it is parsed. The expected line ends before the parser's own
             // message, which is therefore not compared.
             v["assetIndex"] = mojang.entry("/indexes/broken.json", "{\"objects\": {");
             v["assetIndex"]["id"] = "broken";
         },
         std::nullopt, "The sounds could not all be downloaded: {game}/assets/indexes/broken.json: ", true},
        {"empty asset index", [&](Json& v) { v["assetIndex"] = asset_index_entry(Json{{"objects", Json::object()}}); },
         std::nullopt, "Downloading the sounds (0 files)", true},
        {"asset index not found",
         [&](Json& v) { v["assetIndex"]["url"] = mojang.base_url() + "/indexes/missing.json"; }, std::nullopt,
         fmt::format("The sounds could not all be downloaded: {0}/indexes/missing.json: {0}/indexes/missing.json "
                     "answered 404 Not Found",
                     mojang.base_url()),
         true},
        {"asset object not found",
         [&](Json& v) {
             // A well-formed hash that the server does not know, next to one that it serves. One
             // missing object is enough to leave the version incomplete, yet the call itself
             // succeeds.
             Json missing{{"hash", sha1_hex_of("not served")}};
             v["assetIndex"] = asset_index_entry(Json{{"objects", {{"gone", missing}, {"one", asset_object("one")}}}});
         },
         std::nullopt,
         fmt::format("The sounds could not all be downloaded: {0}/objects/{1}/{2}: {0}/objects/{1}/{2} answered 404 "
                     "Not Found",
                     mojang.base_url(), sha1_hex_of("not served").substr(0, 2), sha1_hex_of("not served")),
         true},
        {"a library not found",
         [&](Json& v) { v["libraries"][0]["downloads"]["artifact"]["url"] = mojang.base_url() + "/nowhere.jar"; },
         fmt::format("{0}/nowhere.jar: {0}/nowhere.jar answered 404 Not Found", mojang.base_url()), "", true, true},
    };
    for (char const* path : {"/abs.jar", "./x.jar", "a/../../b.jar", "a\\b.jar", ".."}) {
        // The path is captured by value because the change runs in the later loop, when this
        // loop's variable is gone. The paths cover an absolute path, a leading dot, a climb out of
        // the folder, a backslash and a bare parent folder.
        cases.push_back({path, [path](Json& v) { v["libraries"][0]["downloads"]["artifact"]["path"] = path; },
                         fmt::format("Unsafe path {} in the version file", base::quoted_text(path)), "", false});
    }
    cases.push_back({"unsafe logging id", [](Json& v) { v["logging"]["client"]["file"]["id"] = "../log.xml"; },
                     R"(Unsafe path "../log.xml" in the version file)", "", false});
    cases.push_back({"unsafe asset index id", [](Json& v) { v["assetIndex"]["id"] = "../../x"; },
                     R"(Unsafe path "../../x.json" in the version file)", version_line, false});

    int number = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the change: building the version puts the standard replies back, and
        // the change may then replace some of them.
        Json version = small_version();
        c.change(version);
        // Each case gets a folder of its own, since files left by an earlier case would count as
        // in place and would not be requested again.
        fs::path game = root.path() / ("game" + std::to_string(++number));
        mojang.forget_seen();
        RunResult outcome = run(version, game);
        if (c.error) {
            ASSERT_FALSE(outcome.result);
            EXPECT_TRUE(same_or_timed(outcome.result.error(), *c.error)) << outcome.result.error();
        } else {
            ASSERT_TRUE(outcome.result) << outcome.result.error();
            // Sounds that could not all be had leave the version incomplete.
            EXPECT_EQ(*outcome.result, !c.line.starts_with("The sounds could not")) << c.line;
        }
        if (!c.line.empty()) {
            std::string start = c.line;
            if (auto at = start.find("{game}"); at != std::string::npos) {
                // The folder's number is not known when the table is built, so the marker of six
                // characters is replaced only here.
                start.replace(at, 6, game.string());
            }
            EXPECT_TRUE(std::any_of(outcome.lines.begin(), outcome.lines.end(),
                                    [&](std::string const& line) { return line.starts_with(start); }))
                << ::testing::PrintToString(outcome.lines);
        }
        if (c.client_may_stop) {
            EXPECT_LE(mojang.times_asked("/client.jar"), 1u);
        } else {
            EXPECT_EQ(mojang.times_asked("/client.jar"), c.client ? 1u : 0u);
        }
        for (fs::path const& file : files_under(game)) {
            EXPECT_FALSE(file.filename().string().starts_with(".varneth-download-")) << file;
        }
        if (!c.client) {
            // A fault found while the lists are made stops before any download but the
            // version file's.
            EXPECT_EQ(files_under(game),
                      std::vector<fs::path>{fs::path("versions") / kVersion / (std::string(kVersion) + ".json")});
        }
    }
}

TEST_F(VersionFilesTest, VersionFileIsTakenOnlyWithThePinnedDigest) {
    fs::path game = root.path() / "minecraft";
    fs::path version_path = game / "versions" / kVersion / (std::string(kVersion) + ".json");
    // Cut-off JSON served under its true digest: it passes the pin, is written to disk and only
    // then fails to be read. It stays there for the second half of the test.
    std::string not_json = "{\"libraries\": [";
    std::string digest = sha1_hex_of(not_json);
    mojang.reply(fmt::format("/v1/packages/{}/{}.json", digest, kVersion), not_json);
    RunResult unreadable = run_pinned(downloads::MinecraftPin{kVersion, "", {digest}}, game);
    ASSERT_FALSE(unreadable.result);
    EXPECT_TRUE(unreadable.result.error().starts_with(version_path.string() + ": ")) << unreadable.result.error();

    // Bytes with another digest are refused and the file on disk stays as it was.
    std::string wanted = sha1_hex_of("what the pin names");
    // The address carries the wanted digest but the reply is other bytes. The file already on disk
    // does not match the new pin either, so the run has to ask the server.
    mojang.reply(fmt::format("/v1/packages/{}/{}.json", wanted, kVersion), "{}");
    RunResult refused = run_pinned(downloads::MinecraftPin{kVersion, "", {wanted}}, game);
    ASSERT_FALSE(refused.result);
    // The digest in the message is that of the bytes received, not the one the pin asked for.
    EXPECT_EQ(refused.result.error(),
              fmt::format("Mojang's {} version file is not the one Varneth pins (sha1 {})", kVersion, sha1_hex_of("{}")));
    EXPECT_EQ(base::read_whole_file(version_path).value(), not_json);
    EXPECT_EQ(files_under(game), std::vector<fs::path>{fs::relative(version_path, game)});
}

TEST_F(VersionFilesTest, PinnedClientDigestWinsOverTheVersionFile) {
    Json version = small_version();
    // Copied out before the entry loses its sha1, because the pin is then the only source of the
    // digest.
    std::string client_sha1 = version["downloads"]["client"]["sha1"];
    version["downloads"]["client"].erase("sha1");
    fs::path game = root.path() / "minecraft";
    RunResult outcome = run(version, game, client_sha1);
    ASSERT_TRUE(outcome.result) << outcome.result.error();

    // A digest in the version file that disagrees with the pin is not looked at.
    version["downloads"]["client"]["sha1"] = sha1_hex_of("something else");
    fs::path other = root.path() / "other";
    // The pin is given in capitals, so the comparison must ignore case. A second folder is used
    // because the first already holds the jar, and an existing file would hide whether a fresh
    // download is accepted.
    outcome = run(version, other, upper(client_sha1));
    ASSERT_TRUE(outcome.result) << outcome.result.error();
    EXPECT_EQ(base::read_whole_file(other / "versions" / kVersion / (std::string(kVersion) + ".jar")).value(),
              bytes_for("client"));
}

TEST_F(VersionFilesTest, CancellingTheSoundsFailsTheWholeDownload) {
    fs::path game = root.path() / "minecraft";
    fs::path client_jar = game / "versions" / kVersion / (std::string(kVersion) + ".jar");
    struct Case {
        char const* name;
        // The path whose request cancels the download.
        std::string path;
    };
    Json version = small_version();
    std::string sound_hash = sha1_hex_of(bytes_for("object one"));
    for (Case const& c : {Case{"while the asset index downloads", "/indexes/5.json"},
                          Case{"while the sounds download", "/objects/" + sound_hash.substr(0, 2) + "/" + sound_hash}}) {
        SCOPED_TRACE(c.name);
        cancel = false;
        std::error_code ignored;
        // Without this the files of the first case could be taken as in place, and the request
        // that is meant to trigger the cancellation might not be made.
        fs::remove_all(game, ignored);
        mojang.forget_seen();
        bool sounds = c.path.starts_with("/objects");
        mojang.before(c.path, [&, sounds] {
            if (sounds) {
                // Let the required files land first, so that only the sounds are cut.
                for (int i = 0; i < 1000 && !fs::exists(client_jar); ++i) {
                    std::this_thread::sleep_for(5ms);
                }
            }
            cancel = true;
            // Holds the reply back after the flag is set, giving the download time to notice the
            // cancellation before this file can complete.
            std::this_thread::sleep_for(100ms);
        });
        RunResult outcome = run(version, game);
        // Removes the hook so that a later request for the same path does not set the flag again.
        mojang.before(c.path, {});
        ASSERT_FALSE(outcome.result);
        EXPECT_EQ(outcome.result.error(), kCancelledText);
        // In the index case the client jar has not been requested at all, which shows that the
        // index is fetched before the downloads of the required files begin.
        EXPECT_EQ(mojang.times_asked("/client.jar"), sounds ? 1u : 0u);
    }
}

TEST_F(VersionFilesTest, TheLaunchersEntryTakesMojangFromTheEndpointTable) {
    // The table is read once per process; each test runs in a process of its own.
    root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang.base_url());
    root.env().set("VARNETH_ENDPOINT_MOJANG_RESOURCES", mojang.base_url() + "/objects");
    if (mojang_hosts().metadata != mojang.base_url()) {
        GTEST_SKIP() << "the endpoint table was read before this test";
    }
    Json version = small_version();
    std::string text = version.dump();
    std::string digest = sha1_hex_of(text);
    mojang.reply(fmt::format("/v1/packages/{}/{}.json", digest, kVersion), text);
    downloads::MinecraftPin pin{kVersion, "", {digest}};
    fs::path game = root.path() / "minecraft";
    std::vector<std::string> lines;
    auto result = download_version_files(pin, game, "linux", fetch_url, download_cancel(),
                                         [&](std::string const& line) { lines.push_back(line); });
    ASSERT_TRUE(result) << result.error();
    // The version file, the client jar, one library, the logging configuration, the asset index
    // and two sounds make seven.
    EXPECT_EQ(files_under(game).size(), 7u) << ::testing::PrintToString(files_under(game));
    // This callback keeps the progress lines too, so the test looks for one line instead of
    // comparing the whole list.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading the sounds (2 files)"), lines.end());
}

}  // namespace
}  // namespace varneth::downloads
