/*
 * Takes a single connection on a loopback port, stores the head of its request and answers 403.
 * The constructor opens the listener and starts the worker thread. Joining that thread in finish()
 * is what makes first_line and whole ready for the test's thread to read.
 */
#include "support/refusing_proxy.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace varneth::testing {

RefusingProxy::RefusingProxy() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 1);
    // The address left the port at zero, so the kernel chose a free one; getsockname reads it
    // back.
    socklen_t size = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_worker = std::thread([this] {
        int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        first_line = request.substr(0, request.find("\r\n"));
        whole = request;
        std::string_view refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        (void)!::write(connection, refusal.data(), refusal.size());
        ::close(connection);
    });
}

void RefusingProxy::finish() {
    ::shutdown(m_listener, SHUT_RDWR);
    // The destructor calls finish() again, and a thread already joined must not be joined twice.
    if (m_worker.joinable()) m_worker.join();
}

RefusingProxy::~RefusingProxy() {
    finish();
    ::close(m_listener);
}

}  // namespace varneth::testing
