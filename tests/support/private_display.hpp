// A private X server for a window test: Xvfb on a display number it picks itself,
// stopped when the test ends. Test-only.
// Thread rule: the test's thread.
#pragma once

#include <optional>
#include <string>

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

private:
    std::optional<base::Child> m_server;
    std::optional<std::string> m_display;
    std::string m_problem;
};

}  // namespace varneth::testing
