#include "support/stand_in.hpp"

#include <stdlib.h>

#include <stdexcept>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {

namespace {

void check_name(std::string const& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) {
        throw std::invalid_argument("a stand-in needs a plain file name, not \"" + name + "\"");
    }
}

}  // namespace

std::string shell_quote(std::string const& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

StandInPath::StandInPath(fs::path folder) : m_folder(std::move(folder)) {
    fs::create_directories(m_folder);
}

fs::path StandInPath::calls_folder(std::string const& name) const {
    // A hidden folder is never taken for a program, so it may live on the PATH itself.
    return m_folder / ".calls" / name;
}

fs::path StandInPath::add(std::string const& name, std::string const& script_body) {
    check_name(name);
    fs::path path = m_folder / name;
    // Written through a temporary sibling opened close-on-exec: a script still open for
    // writing anywhere, even in a child forked meanwhile, cannot be executed (ETXTBSY).
    base::AtomicWrite options;
    options.mode = 0755;
    options.sync_folder = base::SyncFolder::No;
    auto written = base::write_file_atomic(path, "#!/bin/bash\n" + script_body + "\n", options);
    if (!written) {
        throw std::runtime_error(written.error());
    }
    return path;
}

fs::path StandInPath::add_recorder(std::string const& name, int exit_code,
                                   std::string const& stdout_text) {
    check_name(name);
    fs::path calls = calls_folder(name);
    fs::create_directories(calls);
    // Each call claims the next number by creating its folder, which only one call can
    // do, and writes its arguments NUL-terminated so that any byte but NUL survives.
    // No arguments leave an empty file, one empty argument a single NUL. The file is
    // renamed into place once whole, so a reader never takes a half-written call for
    // one without arguments.
    std::string body = "calls=" + shell_quote(calls.string()) + "\n" +
                       "n=1\n"
                       "until mkdir \"$calls/$n\" 2>/dev/null; do\n"
                       "    [ -d \"$calls\" ] || exit 125\n"
                       "    n=$((n + 1))\n"
                       "done\n"
                       "if (( $# )); then printf '%s\\0' \"$@\"; fi > \"$calls/$n/args.part\"\n"
                       "mv \"$calls/$n/args.part\" \"$calls/$n/args\"\n"
                       "printf '%s' " + shell_quote(stdout_text) + "\n" +
                       "exit " + std::to_string(exit_code);
    return add(name, body);
}

std::vector<std::vector<std::string>> StandInPath::calls(std::string const& name) const {
    check_name(name);
    std::vector<std::vector<std::string>> calls;
    fs::path folder = calls_folder(name);
    for (int n = 1; fs::exists(folder / std::to_string(n)); ++n) {
        auto bytes = base::read_file_if_exists(folder / std::to_string(n) / "args");
        if (!bytes) {
            throw std::runtime_error(bytes.error());
        }
        if (!*bytes) {
            continue;  // a call that has not written its arguments yet
        }
        std::vector<std::string> args;
        std::string_view rest = **bytes;
        while (!rest.empty()) {
            std::size_t end = rest.find('\0');
            args.emplace_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        calls.push_back(std::move(args));
    }
    return calls;
}

void StandInPath::put_first_on_path(ScopedEnv& env) const {
    char const* current = ::getenv("PATH");
    std::string value = m_folder.string();
    if (current && *current) {
        value += ":";
        value += current;
    }
    env.set("PATH", value);
}

}  // namespace varneth::testing
