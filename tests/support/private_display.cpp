#include "support/private_display.hpp"

#include <unistd.h>

#include <algorithm>

#include "base/pipe_write.hpp"

extern char** environ;

namespace varneth::testing {

PrivateDisplay::PrivateDisplay(std::string screen) {
    // Without -noreset the server starts over each time its last client leaves, and a
    // window opened during that reset is told "x11 not available".
    auto server = base::spawn({.program = "Xvfb",
                               .args = {"-displayfd", "1", "-screen", "0", std::move(screen), "-nolisten", "tcp", "-noreset"},
                               .stdin_ = base::Stdio::Null,
                               .stdout_ = base::Stdio::Pipe,
                               .stderr_ = base::Stdio::Null});
    if (!server) {
        m_problem = "Xvfb cannot start here: " + server.error();
        return;
    }
    m_server.emplace(std::move(*server));
    std::string number;
    char c = 0;
    // Xvfb writes its display number once it accepts connections.
    while (::read(m_server->stdout_pipe().get(), &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) {
        m_problem = "Xvfb started but reported no display.";
        return;
    }
    m_display = ":" + number;
}

std::string PrivateDisplay::xdotool(std::vector<std::string> const& words) {
    if (!m_display) return {};
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("DISPLAY=")) env.emplace_back(*entry);
    }
    env.push_back("DISPLAY=" + *m_display);
    if (std::any_of(words.begin(), words.end(), [](auto const& word) { return word.find_first_of(" \t\n") != std::string::npos; })) {
        auto ran = base::run_capture({.program = "/usr/bin/xdotool", .args = words, .env = std::move(env),
                                      .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Pipe});
        return ran && ran->status.succeeded() ? ran->stdout_text : std::string();
    }
    if (!m_xdotool) {
        // "-": the commands come on standard input, a line each, and run as they come.
        auto started = base::spawn({.program = "/usr/bin/xdotool", .args = {"-"}, .env = std::move(env),
                                    .stdin_ = base::Stdio::Pipe, .stdout_ = base::Stdio::Pipe, .stderr_ = base::Stdio::Null});
        if (!started) return {};
        m_xdotool.emplace(std::move(*started));
    }
    std::string line;
    for (auto const& word : words) line += word + " ";
    // Its answer, "x:… y:… screen:… window:…", comes once the server has taken what came before.
    line += "\ngetmouselocation\n";
    if (!base::write_to_pipe(m_xdotool->stdin_pipe().get(), line)) {
        stop_xdotool();
        return {};
    }
    std::string printed;
    std::string current;
    char c = 0;
    while (::read(m_xdotool->stdout_pipe().get(), &c, 1) == 1) {
        if (c != '\n') {
            current += c;
            continue;
        }
        if (current.starts_with("x:") && current.find(" window:") != std::string::npos) return printed;
        printed += current + "\n";
        current.clear();
    }
    stop_xdotool();
    return {};
}

void PrivateDisplay::stop_xdotool() {
    if (!m_xdotool) return;
    m_xdotool->kill_group(SIGTERM);
    best_effort(m_xdotool->wait());
    m_xdotool.reset();
}

PrivateDisplay::~PrivateDisplay() {
    if (m_xdotool) {
        // The end of its input ends it.
        m_xdotool->stdin_pipe().reset();
        best_effort(m_xdotool->wait());
    }
    if (m_server) {
        m_server->kill_group(SIGTERM);
        best_effort(m_server->wait());
    }
}

}  // namespace varneth::testing
