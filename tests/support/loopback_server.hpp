// Loopback HTTP and HTTPS servers for network tests, over cpp-httplib, and the test
// certificate authority the HTTPS server's certificate comes from. A server listens
// on 127.0.0.1 only, on a port the system picks, and is ready when made. The HTTPS
// certificate names both localhost and the address 127.0.0.1, so clients verify it
// fully once they trust the test CA, which they do through SSL_CERT_FILE and
// CURL_CA_BUNDLE as they would trust any other CA: TLS verification is never turned
// off for tests. Failures to set up throw, which fails the test that asked.
// This header stays free of httplib.h: a test that registers handlers includes it.
// Thread rule: make, register handlers and destroy from the test's thread; handlers
// run on the server's worker threads. Register handlers before sending requests.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace varneth::testing {

namespace fs = std::filesystem;

class ScopedEnv;

// A certificate authority made once per test process, in memory, with EC P-256 keys:
// a CA certificate (CA:TRUE, keyCertSign) and a leaf for localhost and 127.0.0.1
// (serverAuth) signed by it. Valid from an hour ago for thirty days.
class TestCa {
public:
    // Made on first use; key generation is the slow part, so it is done only once.
    static TestCa const& instance();

    ~TestCa();
    TestCa(TestCa const&) = delete;
    TestCa& operator=(TestCa const&) = delete;

    std::string const& ca_pem() const { return m_ca_pem; }
    // The CA certificate as a PEM file, for SSL_CERT_FILE and CURL_CA_BUNDLE.
    fs::path const& ca_file() const { return m_ca_file; }
    std::string const& leaf_certificate_pem() const { return m_leaf_certificate_pem; }
    std::string const& leaf_key_pem() const { return m_leaf_key_pem; }

private:
    TestCa();

    fs::path m_folder;
    fs::path m_ca_file;
    std::string m_ca_pem;
    std::string m_leaf_certificate_pem;
    std::string m_leaf_key_pem;
};

// The test CA's PEM file.
fs::path ca_file();

// Makes clients trust the test CA for the env's scope: SSL_CERT_FILE (OpenSSL's
// default verify paths) and CURL_CA_BUNDLE.
void trust_test_ca(ScopedEnv& env);

// Idle kept-alive connections are closed after 1 s, so that they do not hold the
// server's few workers; a stopping server shuts down those still open rather than
// waiting for pooled client connections.
class LoopbackServer {
public:
    static std::unique_ptr<LoopbackServer> http();
    // Serves the test CA's leaf certificate.
    static std::unique_ptr<LoopbackServer> https();

    // Stops listening, shuts down the connections still open and waits for the
    // server's threads.
    ~LoopbackServer();
    LoopbackServer(LoopbackServer const&) = delete;
    LoopbackServer& operator=(LoopbackServer const&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // The full httplib API, for registering handlers.
    httplib::Server& server() { return *m_server; }

private:
    LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme);

    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::atomic<bool> m_listen_returned{false};
    std::jthread m_thread;
};

}  // namespace varneth::testing
