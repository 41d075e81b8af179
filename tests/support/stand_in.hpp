// Stand-in programs for tests: small bash scripts written into a private folder that
// tests put first on PATH, so the launcher finds them where it would find java, git
// or the game. A recorder keeps each call's arguments byte for byte (newlines, quotes
// and empty arguments included) and answers with a fixed output and exit code.
// Failures to write a stand-in throw, which fails the test that asked for it.
// Thread rule: set up from the test's thread; the scripts may run concurrently, and
// calls() reads what the finished ones recorded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varneth::testing {

namespace fs = std::filesystem;

class ScopedEnv;

class StandInPath {
public:
    // Creates the folder when missing.
    explicit StandInPath(fs::path folder);

    fs::path const& folder() const { return m_folder; }

    // Writes an executable `name` running `script_body` under /bin/bash (an absolute
    // interpreter, so the stand-in runs even when its PATH holds nothing else).
    // Replaces an earlier stand-in of that name. Returns the script's path.
    fs::path add(std::string const& name, std::string const& script_body);

    // A stand-in that records its arguments, prints `stdout_text` and exits with
    // `exit_code`.
    fs::path add_recorder(std::string const& name, int exit_code = 0,
                          std::string const& stdout_text = "");

    // The arguments (without argv[0]) of each finished call of recorder `name`, in
    // the order the calls began.
    std::vector<std::vector<std::string>> calls(std::string const& name) const;

    // Sets PATH to this folder followed by the PATH in force, for the env's scope.
    void put_first_on_path(ScopedEnv& env) const;

private:
    fs::path calls_folder(std::string const& name) const;

    fs::path m_folder;
};

// `text` as one bash word, inside single quotes.
std::string shell_quote(std::string const& text);

}  // namespace varneth::testing
