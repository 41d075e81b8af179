// A private X server for a window test: Xvfb on a display number it picks itself,
// stopped when the test ends, and the keys and pointer moves xdotool makes on it.
// Test-only.
// Thread rule: the test's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"

namespace varneth::testing {

class PrivateDisplay {
public:
    explicit PrivateDisplay(std::string screen = "1024x768x24");
    ~PrivateDisplay();
    PrivateDisplay(PrivateDisplay const&) = delete;
    PrivateDisplay& operator=(PrivateDisplay const&) = delete;

    // ":N" once the server accepts connections; none when it could not start.
    std::optional<std::string> const& display() const { return m_display; }
    // Why there is no display, for the skip message.
    std::string const& problem() const { return m_problem; }

    // Runs one xdotool command on the display, as `xdotool` with these words would, and
    // returns once the server has answered a question asked after it: what the command
    // printed, empty when xdotool could not run it. The commands go to one xdotool kept
    // running for the display, so a test that presses keys one at a time pays no start
    // of a program for each; a command with a word holding a blank, which a line of
    // xdotool's script cannot hold, runs in an xdotool of its own.
    std::string xdotool(std::vector<std::string> const& words);

private:
    void stop_xdotool();

    std::optional<base::Child> m_server;
    std::optional<base::Child> m_xdotool;
    std::optional<std::string> m_display;
    std::string m_problem;
};

}  // namespace varneth::testing
