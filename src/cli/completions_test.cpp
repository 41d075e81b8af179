// The completion scripts are real shell code: each is checked by its shell where the
// shell is installed, and the bash one is driven as bash drives it on a Tab press.
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "cli/completions.hpp"
#include "support/temp_root.hpp"

namespace varneth::cli {
namespace {

using testing::TempRoot;

// What bash offers for the words typed so far; the last word is the one being completed.
std::string bash_offers(std::filesystem::path const& script, std::vector<std::string> const& typed) {
    std::string words;
    for (auto const& word : typed) {
        words += " '" + word + "'";
    }
    std::string program = "source '" + script.string() + "'\n" + "COMP_WORDS=(varneth-launcher" + words + ")\n" +
                          "COMP_CWORD=" + std::to_string(typed.size()) + "\n" +
                          "_varneth_launcher\n"
                          "(( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"\n"
                          "true\n";
    auto run = base::run_capture({.program = "bash", .args = {"--norc", "-c", program}}).value();
    EXPECT_TRUE(run.status.succeeded()) << run.stderr_text;
    return run.stdout_text;
}

TEST(Completions, BashCompletesCommandsOptionsAndValues) {
    TempRoot root;
    auto script = root.path() / "varneth-launcher.bash";
    ASSERT_TRUE(base::write_file_atomic(script, completion_script(cli_command(), Shell::Bash)));
    auto syntax = base::run_capture({.program = "bash", .args = {"-n", script.string()}}).value();
    EXPECT_TRUE(syntax.status.succeeded()) << syntax.stderr_text;

    EXPECT_EQ(bash_offers(script, {"ins"}), "install\ninstance\n");
    EXPECT_EQ(bash_offers(script, {"instan"}), "instance\n");
    EXPECT_EQ(bash_offers(script, {"instance", "cop"}), "copy-from\n");
    EXPECT_EQ(bash_offers(script, {"instance", "export", "--format", ""}), "mrpack\nzip\n");
    EXPECT_EQ(bash_offers(script, {"--json", "instance", "export", "--f"}), "--format\n");
    // The top-level `java` family and `instance java` are told apart by their path.
    EXPECT_EQ(bash_offers(script, {"java", "i"}), "install\n");
    EXPECT_EQ(bash_offers(script, {"instance", "java", "Main", "--a"}), "--auto\n--args\n");
    EXPECT_EQ(bash_offers(script, {"completions", "f"}), "fish\n");
    // Hidden options are not offered.
    EXPECT_EQ(bash_offers(script, {"native-build", "--mix"}), "");
}

TEST(Completions, EveryShellGetsTheWholeTree) {
    for (auto shell : {Shell::Bash, Shell::Elvish, Shell::Fish, Shell::Powershell, Shell::Zsh}) {
        SCOPED_TRACE(std::string(enum_word(shell)));
        auto script = completion_script(cli_command(), shell);
        for (auto needle : {"copy-from", "datapack-remove", "agent-config", "trust-native-code", "mrpack"}) {
            EXPECT_NE(script.find(needle), std::string::npos) << needle;
        }
        EXPECT_EQ(script.find("mixins-from-source"), std::string::npos);
        EXPECT_EQ(script.find("check-accounts"), std::string::npos);
    }
}

TEST(Completions, OtherShellsAcceptTheirScripts) {
    TempRoot root;
    struct Case {
        Shell shell;
        char const* program;
        std::vector<std::string> check;
    } const cases[] = {
        {Shell::Zsh, "zsh", {"-n"}},
        {Shell::Fish, "fish", {"--no-execute"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        if (!base::find_program(c.program)) {
            continue;
        }
        auto script = root.path() / c.program;
        ASSERT_TRUE(base::write_file_atomic(script, completion_script(cli_command(), c.shell)));
        auto args = c.check;
        args.push_back(script.string());
        auto run = base::run_capture({.program = c.program, .args = args}).value();
        EXPECT_TRUE(run.status.succeeded()) << run.stderr_text;
    }
}

}  // namespace
}  // namespace varneth::cli
