#include "support/private_display.hpp"

#include <unistd.h>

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

PrivateDisplay::~PrivateDisplay() {
    if (m_server) {
        m_server->kill_group(SIGTERM);
        best_effort(m_server->wait());
    }
}

}  // namespace varneth::testing
