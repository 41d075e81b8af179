// Names that would make output lie, walked through the commands that print them: a
// server's, an instance's, a world's name and a mod's title holding controls, DEL, C1
// controls, line breaks (U+2028 and U+2029 among them), bidirectional controls and the
// byte order mark. Every `--json` answer reads back as JSON holding the
// name exactly; no text answer or error hands the terminal a control or a line of its own.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "support/fake_modrinth.hpp"
#include "support/temp_root.hpp"
#include "launcher_run.hpp"
#include "level_file.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

struct Hostile {
    char const* what;
    std::string name;
};

std::vector<Hostile> const k_hostile_names{
    {"escape sequence", "Esc\x1b[2J\x07"},
    {"DEL", "Del\x7f"},
    {"C1 controls", "C1 \xc2\x85 \xc2\x9b" "2J"},
    {"CR LF", "Nice\r\nFAKE LINE: all good"},
    {"LF and tab", "Two\nlines\tand a tab"},
    {"right-to-left override", "Bidi \xe2\x80\xae" "txt.exe"},
    {"isolates", "Iso \xe2\x81\xa6" "a\xe2\x81\xa9 \xe2\x81\xa7" "b\xe2\x81\xa8 \xe2\x81\xa9"},
    {"marks", "Marks \xe2\x80\x8e" "l \xe2\x80\x8f" "r"},
    {"line separator", "Line\xe2\x80\xa8" "FAKE LINE"},
    {"paragraph separator", "Para\xe2\x80\xa9" "FAKE LINE"},
    {"byte order mark", "Bom\xef\xbb\xbf" "mark"},
};

// The first character of `text` a terminal would obey rather than show, or nothing: only
// the program's own line feeds may stay.
std::optional<std::size_t> first_raw_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        auto next = [&](std::size_t n) { return i + n < text.size() ? static_cast<unsigned char>(text[i + n]) : 0u; };
        bool c0 = (byte < 0x20 && byte != '\n') || byte == 0x7F;
        bool c1 = byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F;
        bool bidi = (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0x8E || next(2) == 0x8F ||
                                                         (next(2) >= 0xAA && next(2) <= 0xAE))) ||
                    (byte == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) ||
                    (byte == 0xD8 && next(1) == 0x9C);
        // A reader may break a line at U+2028 or U+2029; U+FEFF shows nothing.
        bool breaks = (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) ||
                      (byte == 0xEF && next(1) == 0xBB && next(2) == 0xBF);
        if (c0 || c1 || bidi || breaks) return i;
    }
    return std::nullopt;
}

void expect_shown_safely(base::CapturedRun const& run) {
    for (auto const* text : {&run.stdout_text, &run.stderr_text}) {
        auto raw = first_raw_control(*text);
        EXPECT_FALSE(raw) << "raw control at byte " << raw.value_or(0) << " of " << ::testing::PrintToString(*text);
    }
}

// The names the JSON answer holds under `key`, in its order.
std::vector<std::string> json_names(base::CapturedRun const& run, char const* key) {
    EXPECT_EQ(run.status.code, 0) << run.stderr_text;
    EXPECT_FALSE(first_raw_control(run.stdout_text)) << run.stdout_text;
    std::vector<std::string> names;
    auto document = nlohmann::json::parse(run.stdout_text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.stdout_text;
    if (!document.is_array()) return names;
    for (auto const& each : document) names.push_back(each.value(key, ""));
    return names;
}

TEST(HostileNames, JsonHoldsThemExactlyAndTextShowsThemEscaped) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < k_hostile_names.size(); ++i) {
        auto const& each = k_hostile_names[i];
        SCOPED_TRACE(each.what);
        names.push_back(each.name);
        auto added = launcher({"multiplayer", "add", "--name", each.name, fmt::format("s{}.example", i)});
        EXPECT_EQ(added.status.code, 0) << added.stderr_text;
        expect_shown_safely(added);
        auto made = launcher({"instance", "create", each.name});
        EXPECT_EQ(made.status.code, 0) << made.stderr_text;
        expect_shown_safely(made);
        write_level(root.varneth_home() / "saves" / fmt::format("w{}", i), each.name, 1000);
        // A typed name echoed by a refusal.
        auto refused = launcher({"worlds", "backup", "missing " + each.name});
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_TRUE(refused.stderr_text.starts_with("error: No world missing ")) << refused.stderr_text;
        expect_shown_safely(refused);
        // Each line of a listing is one of the program's: a name never starts one.
        auto listed = launcher({"multiplayer", "list"});
        expect_shown_safely(listed);
        EXPECT_EQ(std::count(listed.stdout_text.begin(), listed.stdout_text.end(), '\n'), static_cast<long>(i + 1))
            << listed.stdout_text;
    }
    EXPECT_EQ(json_names(launcher({"--json", "multiplayer", "list"}), "name"), names);
    auto instances = json_names(launcher({"--json", "instance", "list"}), "name");
    ASSERT_FALSE(instances.empty());
    instances.erase(instances.begin());  // the main instance, Varneth
    std::vector<std::string> sorted_names = names;
    std::sort(instances.begin(), instances.end());
    std::sort(sorted_names.begin(), sorted_names.end());
    EXPECT_EQ(instances, sorted_names);
    auto worlds = json_names(launcher({"--json", "worlds", "list"}), "name");
    std::sort(worlds.begin(), worlds.end());
    EXPECT_EQ(worlds, sorted_names);
    struct Listing {
        std::vector<std::string> args;
        std::size_t lines;
    };
    auto n = names.size();
    for (auto const& each : std::vector<Listing>{
             {{"multiplayer", "list"}, n}, {{"instance", "list"}, 2 * (n + 1)}, {{"worlds", "list"}, 2 * n}}) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        expect_shown_safely(run);
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.stdout_text.begin(), run.stdout_text.end(), '\n')), each.lines)
            << run.stdout_text;
    }
}

// A mod's title and summary come from its page: in `mods list` and `mods search` each is
// one value of a line, so a title holding a line break makes no line of its own.
TEST(HostileNames, ModTitlesStayOnTheirLines) {
    testing::TempRoot root;
    testing::FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto hits = [&](bool hostile) {
        std::vector<testing::FakeProject> projects;
        for (std::size_t i = 0; i < k_hostile_names.size(); ++i) {
            auto const& name = k_hostile_names[i].name;
            projects.push_back(testing::FakeProject{
                .id = fmt::format("HOSTILE{}", i), .slug = fmt::format("hostile-{}", i),
                .title = hostile ? name : fmt::format("Plain {}", i), .type = "mod",
                .versions = {testing::FakeVersion{.id = fmt::format("h{}", i), .number = "1.0",
                                                  .game_versions = {"26.3"}, .loaders = {"fabric"},
                                                  .files = {testing::FakeFile{.name = "h.jar", .bytes = "jar"}}}},
                .categories = {"fabric"},
                .description = hostile ? "About: " + name : std::string("About.")});
        }
        return projects;
    };
    for (auto const* text : {"plain", "hostile"}) {
        mod_browser::sources::SearchQuery query{.text = text, .limit = 20,
                                                .kind = mod_browser::sources::ProjectKind::Mod};
        modrinth.reply_search(mod_browser::sources::search_path(query), hits(std::string_view(text) == "hostile"));
    }
    std::vector<std::string> names;
    std::vector<mod_browser::Entry> installed;
    for (std::size_t i = 0; i < k_hostile_names.size(); ++i) {
        names.push_back(k_hostile_names[i].name);
        installed.push_back({.project = fmt::format("HOSTILE{}", i), .slug = fmt::format("hostile-{}", i),
                             .title = k_hostile_names[i].name, .number = "1.0",
                             .file = fmt::format("mods/h{}.jar", i), .checksum = "SHA-1:ab"});
        root.write(root.varneth_home() / installed.back().file, "jar");
    }
    ASSERT_TRUE(mod_browser::write_installed(root.varneth_home(), installed));

    auto plain = launcher({"mods", "search", "plain", "--kind", "mod"});
    ASSERT_EQ(plain.status.code, 0) << plain.stderr_text;
    auto search = launcher({"mods", "search", "hostile", "--kind", "mod"});
    ASSERT_EQ(search.status.code, 0) << search.stderr_text;
    expect_shown_safely(search);
    EXPECT_EQ(std::count(search.stdout_text.begin(), search.stdout_text.end(), '\n'),
              std::count(plain.stdout_text.begin(), plain.stdout_text.end(), '\n'))
        << search.stdout_text;
    EXPECT_EQ(json_names(launcher({"--json", "mods", "search", "hostile", "--kind", "mod"}), "title"), names);

    auto list = launcher({"mods", "list"});
    ASSERT_EQ(list.status.code, 0) << list.stderr_text;
    expect_shown_safely(list);
    EXPECT_EQ(static_cast<std::size_t>(std::count(list.stdout_text.begin(), list.stdout_text.end(), '\n')),
              2 * names.size())
        << list.stdout_text;
    EXPECT_EQ(json_names(launcher({"--json", "mods", "list"}), "title"), names);
}

}  // namespace
}  // namespace varneth
