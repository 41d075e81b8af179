// A stand-in for Varneth's server program in an installed fixture version, for the
// tests of hosting and of the `servers` command. It records each call's arguments as
// StandInPath's recorders do (a call the launcher starts after its test removed the
// folder gives up instead of looking for a free number for ever), keeps what "init" and "config set" were given in the
// server folder, answers "config --json" and "service print" from that, and runs the
// bash a test gave for a subcommand instead (`answer`), so a test can make any
// subcommand fail, print, or write the folder's files. A `varneth-client` that does
// nothing stands beside it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {

class ServerStandIn {
public:
    // Installs the fixture version `version` (prepared, with the stand-in as its
    // server program) in the root's launcher data folder.
    explicit ServerStandIn(TempRoot& root, std::string version = "v0.3.0")
        : m_bin(root.path() / "server-stand-in"), m_version(std::move(version)) {
        auto answers = m_bin.folder() / "answers";
        auto calls = m_bin.folder() / ".calls" / "varneth-server";
        std::filesystem::create_directories(answers);
        std::filesystem::create_directories(calls);
        auto script = m_bin.add("varneth-server", R"SH(calls=)SH" + shell_quote(calls.string()) + R"SH(
n=1
until mkdir "$calls/$n" 2>/dev/null; do
    [ -d "$calls" ] || exit 125
    n=$((n + 1))
done
printf '%s\0' "$@" > "$calls/$n/args.part"
mv "$calls/$n/args.part" "$calls/$n/args"
dir=$2
shift 2
answer=)SH" + shell_quote(answers.string()) + R"SH(/$1
if [ -f "$answer" ]; then source "$answer"; fi
case "$1" in
init)
    port=25565
    while [ $# -gt 0 ]; do [ "$1" = --port ] && port=$2; shift; done
    mkdir -p "$dir/logs"
    printf '[server]\nport = %s\n' "$port" > "$dir/server.toml"
    printf '%s' "$port" > "$dir/.stand-in-port"
    ;;
config)
    if [ "$2" = set ]; then
        for a in "$@"; do
            case "$a" in panel.bind=*) printf '%s' "${a#panel.bind=}" > "$dir/.stand-in-bind" ;; esac
        done
        printf '{"applied":[],"restart":[],"running":false}\n'
    else
        printf '{"server":{"port":%s},"panel":{"bind":"%s"}}\n' "$(cat "$dir/.stand-in-port")" "$(cat "$dir/.stand-in-bind")"
    fi
    ;;
service)
    printf '# %s\n[Unit]\n' "$XDG_CONFIG_HOME/systemd/user/varneth-server-$(basename "$dir").service"
    ;;
esac
exit 0)SH");
        auto version_folder = root.launcher_home() / "versions" / m_version;
        root.write(version_folder / ".installed", "");
        root.write(version_folder / ".local/varneth-client/26.3/varneth-resources.json", "{}");
        std::filesystem::copy_file(script, version_folder / "varneth-server");
        // The game the dedicated server runs, beside the server program as a release has it.
        std::filesystem::copy_file(m_bin.add("varneth-client", "exit 0"), version_folder / "varneth-client");
    }

    std::string const& version() const { return m_version; }

    // Bash run first for the subcommand `subcommand`, with the server folder in $dir and
    // the subcommand's words in $@; it may `exit` to answer alone.
    void answer(std::string const& subcommand, std::string const& bash) const {
        auto written = std::filesystem::path(m_bin.folder() / "answers" / subcommand);
        std::filesystem::remove(written);
        std::ofstream(written) << bash << "\n";
    }

    // The arguments of every call, "--dir" and the folder included.
    std::vector<std::vector<std::string>> calls() const { return m_bin.calls("varneth-server"); }

private:
    StandInPath m_bin;
    std::string m_version;
};

}  // namespace varneth::testing
