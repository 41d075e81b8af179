// An HTTP proxy on 127.0.0.1 that keeps the head of the one request it takes and
// refuses the tunnel with 403, for tests of what a client sends to its proxy.
// Thread rule: the proxy answers on a thread of its own; read the fields after finish().
#pragma once

#include <string>
#include <thread>

namespace varneth::testing {

class RefusingProxy {
public:
    RefusingProxy();
    RefusingProxy(RefusingProxy const&) = delete;
    RefusingProxy& operator=(RefusingProxy const&) = delete;
    ~RefusingProxy();

    // Waits for the request, or wakes the listener when none came.
    void finish();

    int port() const { return m_port; }
    // "CONNECT host:443 HTTP/1.1", and the whole head of the request.
    std::string first_line;
    std::string whole;

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_worker;
};

}  // namespace varneth::testing
