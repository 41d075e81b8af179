// Every argument a runner reads by id is one its command declares. A read of an id the
// tree does not declare stops the process (exit 134) the moment it is reached, and
// only on the road that reaches it, so the runners' sources are scanned whole: each
// file's reads must be among the ids of the commands it serves, those whose runner it
// defines and, through its header, those of the files that call into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/grammar.hpp"
#include "support/test_paths.hpp"

namespace varneth::cli {
namespace {

namespace fs = std::filesystem;

std::string read_source(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "instance create" -> its spec.
void gather(CommandSpec const& spec, std::string const& prefix, std::map<std::string, CommandSpec const*>& out) {
    for (auto const& sub : spec.subcommands) {
        std::string path = prefix.empty() ? sub.name : prefix + " " + sub.name;
        out[path] = &sub;
        gather(sub, path, out);
    }
}

// The runners' sources (by their path under src/cli), the commands of the tree by path,
// and the commands each source serves.
struct Runners {
    CommandSpec root;
    std::map<std::string, CommandSpec const*> commands;
    std::map<std::string, std::string> sources;
    std::map<std::string, std::set<std::string>> served;
};

Runners const& runners() {
    static Runners const gathered = [] {
        Runners out;
        out.root = cli_command();
        gather(out.root, "", out.commands);
        fs::path folder = testing::source_folder() / "src/cli";
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            auto name = fs::relative(entry.path(), folder).string();
            if (entry.path().extension() == ".cpp" && !name.ends_with("_test.cpp")) {
                out.sources[name] = read_source(entry.path());
            }
        }
        // The runners the tree names: a family's leaf, `command("create", ...).runs(run_x)`
        // after `family("instance", ...`, and a top-level one, `play_command().runs(run_play)`
        // in the root's list, whose own function declares `command("play", ...`.
        std::map<std::string, std::set<std::string>> runner_paths;
        auto const& tree = out.sources["tree.cpp"];
        std::regex token(
            R"re(family\(\s*"([a-z-]+)"|command\(\s*"([a-z-]+)"|([a-z_]+)\([a-z]*\)\.runs\((run_[a-z_]+)\)|\.runs\((run_[a-z_]+)\))re");
        std::string family, leaf;
        for (std::sregex_iterator it(tree.begin(), tree.end(), token), end; it != end; ++it) {
            auto const& match = *it;
            if (match[1].matched) {
                family = match[1];
            } else if (match[2].matched) {
                leaf = match[2];
            } else if (match[3].matched) {
                std::regex own("CommandSpec " + match[3].str() + R"re(\([^)]*\) \{[\s\S]*?command\(\s*"([a-z-]+)")re");
                std::smatch named;
                if (std::regex_search(tree, named, own)) {
                    runner_paths[match[4]].insert(named[1]);
                }
            } else {
                runner_paths[match[5]].insert(family + " " + leaf);
            }
        }
        // The commands each file serves: those of the runners it defines...
        for (auto const& [file, text] : out.sources) {
            for (auto const& [runner, paths] : runner_paths) {
                if (text.find("RunResult " + runner + "(") != std::string::npos) {
                    out.served[file].insert(paths.begin(), paths.end());
                }
            }
        }
        // ...and those of every file that includes its header, until nothing changes.
        for (bool grew = true; grew;) {
            grew = false;
            for (auto const& [file, text] : out.sources) {
                std::string header = "#include \"cli/" + fs::path(file).replace_extension(".hpp").string() + "\"";
                for (auto const& [caller, caller_text] : out.sources) {
                    if (caller == file || caller_text.find(header) == std::string::npos) {
                        continue;
                    }
                    for (auto const& path : std::set<std::string>(out.served[caller])) {
                        grew = out.served[file].insert(path).second || grew;
                    }
                }
            }
        }
        return out;
    }();
    return gathered;
}

// The id of each argument handle, by its qualified name: "servers_args::name" -> "name".
std::map<std::string, std::string> const& handle_ids() {
    static std::map<std::string, std::string> const ids = [] {
        std::map<std::string, std::string> out;
        auto text = read_source(testing::source_folder() / "src/cli/args.hpp");
        std::regex token(R"re(namespace ([a-z_]+_args) \{|inline constexpr [A-Za-z]+ ([a-z_]+)\{"([a-z_]+)"\})re");
        std::string space;
        for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
            if ((*it)[1].matched) {
                space = (*it)[1];
            } else {
                out[space + "::" + (*it)[2].str()] = (*it)[3];
            }
        }
        return out;
    }();
    return ids;
}

// The ids read in a source: `command.flag("x")`, `command.text("x")`, ..., and
// `command[servers_args::x]` through a handle.
std::vector<std::string> ids_read(std::string const& text) {
    static std::regex const read(
        R"re(\.(text|required_text|path|flag|number|texts|storage_clear|given|word<[A-Za-z_:]+>)\("([^"]*)"\)|\[([a-z_]+_args::[a-z_]+)\])re");
    std::vector<std::string> ids;
    for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it) {
        if ((*it)[3].matched) {
            auto found = handle_ids().find((*it)[3]);
            EXPECT_NE(found, handle_ids().end()) << (*it)[3] << " is no handle of args.hpp";
            if (found != handle_ids().end()) {
                ids.push_back(found->second);
            }
        } else {
            ids.push_back((*it)[2]);
        }
    }
    return ids;
}

TEST(ArgumentIds, EveryIdARunnerReadsIsDeclaredForItsCommand) {
    auto const& [root, commands, sources, served] = runners();
    ASSERT_TRUE(sources.contains("tree.cpp"));
    ASSERT_GT(commands.size(), 30u);
    ASSERT_GT(handle_ids().size(), 15u);
    std::size_t reads = 0;
    for (auto const& [file, text] : sources) {
        std::set<std::string> declared;
        auto serves = served.find(file);
        for (auto const& path : serves == served.end() ? std::set<std::string>{} : serves->second) {
            auto found = commands.find(path);
            ASSERT_NE(found, commands.end()) << "the tree names a runner for " << path << ", which the tree lacks";
            for (auto const& arg : found->second->args) {
                declared.insert(arg.id);
            }
        }
        for (auto const& arg : root.args) {
            declared.insert(arg.id);
        }
        for (auto const& id : ids_read(text)) {
            ++reads;
            EXPECT_TRUE(declared.contains(id)) << file << " reads the argument \"" << id
                                               << "\", which none of the commands it serves declares";
        }
    }
    EXPECT_GT(reads, 100u);
}

// An argument a command declares and its runner never reads is an option the user gives
// for nothing. Each declared id must be read by a source that serves its command, or
// stand below with the reason it is not.
TEST(ArgumentIds, EveryIdACommandDeclaresIsReadByItsRunner) {
    auto const& [root, commands, sources, served] = runners();
    std::map<std::string, std::set<std::string>> const not_read = {
        // Accepted for the scripts that pass it: a new server's accounts are always checked.
        {"servers create", {"check_accounts"}},
        // Read by name from the table of the three on/off switches.
        {"instance launch", {"gamemode", "mangohud", "dedicated_gpu"}},
    };
    std::map<std::string, std::set<std::string>> read;  // command path -> ids its sources read
    for (auto const& [file, paths] : served) {
        auto ids = ids_read(sources.at(file));
        for (auto const& path : paths) {
            read[path].insert(ids.begin(), ids.end());
        }
    }
    for (auto const& [path, spec] : commands) {
        if (spec->is_family()) {
            continue;
        }
        SCOPED_TRACE(path);
        auto kept = not_read.find(path);
        for (auto const& arg : spec->args) {
            if (kept != not_read.end() && kept->second.contains(arg.id)) {
                continue;
            }
            EXPECT_TRUE(read[path].contains(arg.id)) << path << " declares \"" << arg.id << "\", which its runner never reads";
        }
    }
}

}  // namespace
}  // namespace varneth::cli
