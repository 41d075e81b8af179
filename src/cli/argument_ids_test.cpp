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

TEST(ArgumentIds, EveryIdARunnerReadsIsDeclaredForItsCommand) {
    fs::path folder = testing::source_folder() / "src/cli";
    CommandSpec root = cli_command();
    std::map<std::string, CommandSpec const*> commands;
    gather(root, "", commands);

    std::map<std::string, std::string> sources;  // file name -> text
    for (auto const& entry : fs::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (entry.path().extension() == ".cpp" && !name.ends_with("_test.cpp")) {
            sources[name] = read_source(entry.path());
        }
    }
    ASSERT_TRUE(sources.contains("entry.cpp"));

    // The runner table: {"instance create", run_instance_command}.
    std::map<std::string, std::set<std::string>> runner_paths;
    std::regex row(R"re(\{"([a-z -]+)", (run_[a-z_]+)\})re");
    auto const& entry = sources["entry.cpp"];
    for (std::sregex_iterator it(entry.begin(), entry.end(), row), end; it != end; ++it) {
        runner_paths[(*it)[2]].insert((*it)[1]);
    }
    ASSERT_GT(runner_paths.size(), 30u);

    // The commands each file serves: those of the runners it defines...
    std::map<std::string, std::set<std::string>> served;
    for (auto const& [file, text] : sources) {
        for (auto const& [runner, paths] : runner_paths) {
            if (text.find("RunResult " + runner + "(") != std::string::npos) {
                served[file].insert(paths.begin(), paths.end());
            }
        }
    }
    // ...and those of every file that includes its header, until nothing changes.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto const& [file, text] : sources) {
            std::string header = "#include \"cli/" + fs::path(file).replace_extension(".hpp").string() + "\"";
            for (auto const& [caller, caller_text] : sources) {
                if (caller == file || caller_text.find(header) == std::string::npos) {
                    continue;
                }
                for (auto const& path : std::set<std::string>(served[caller])) {
                    grew = served[file].insert(path).second || grew;
                }
            }
        }
    }

    std::regex read(R"re(\.(text|required_text|path|flag|number|texts|storage_clear|word<[A-Za-z_:]+>)\("([^"]*)"\))re");
    std::size_t reads = 0;
    for (auto const& [file, text] : sources) {
        std::set<std::string> declared;
        for (auto const& path : served[file]) {
            auto found = commands.find(path);
            ASSERT_NE(found, commands.end()) << "the runner table names " << path << ", which the tree lacks";
            for (auto const& arg : found->second->args) {
                declared.insert(arg.id);
            }
        }
        for (auto const& arg : root.args) {
            declared.insert(arg.id);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it) {
            ++reads;
            std::string id = (*it)[2];
            EXPECT_TRUE(declared.contains(id)) << file << " reads the argument \"" << id
                                               << "\", which none of the commands it serves declares";
        }
    }
    EXPECT_GT(reads, 100u);
}

}  // namespace
}  // namespace varneth::cli
