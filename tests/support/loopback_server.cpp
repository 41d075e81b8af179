#include "support/loopback_server.hpp"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::testing {

namespace {

template <class T, auto Free>
struct Freer {
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePointer = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPointer = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using BignumPointer = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;
using ExtensionPointer = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// Ends the connections this process accepted on 127.0.0.1:`port`: a worker that waits
// for the next request on a kept-alive connection then sees its end at once, instead
// of after the keep-alive time-out. Each descriptor is looked at through a duplicate,
// so the socket that is ended is the one whose address was checked, even when the
// number was closed and taken again meanwhile.
void end_accepted_connections(int port) {
    std::error_code error;
    for (auto const& entry : fs::directory_iterator("/proc/self/fd", error)) {
        auto name = entry.path().filename().string();
        int number = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), number).ec != std::errc()) {
            continue;
        }
        base::UniqueFd copy(::fcntl(number, F_DUPFD_CLOEXEC, 0));
        if (!copy) {
            continue;
        }
        sockaddr_in local{};
        socklen_t length = sizeof local;
        int listening = 0;
        socklen_t listening_length = sizeof listening;
        if (::getsockname(copy.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
            ::getsockopt(copy.get(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_length) != 0 || listening) {
            continue;
        }
        ::shutdown(copy.get(), SHUT_RDWR);
    }
}

// The server's workers, started as connections come: one for each connection that finds
// no worker waiting, up to `most`. httplib's own pool starts all of them with the
// server, and most servers of a test answer a few requests: forty threads made and
// ended under AddressSanitizer for each cost more than many a test's own work.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(std::size_t most) : m_most(most) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // A job waiting that no idle worker will take gets a worker of its own.
        if (m_jobs.size() > m_idle && m_workers.size() < m_most) {
            m_workers.emplace_back([this] { work(); });
        } else {
            m_ready.notify_one();
        }
    }

    // Runs what was queued, then ends the workers.
    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& worker : m_workers) worker.join();
    }

private:
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty()) return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::size_t const m_most;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// Throws with OpenSSL's own reason when a step failed.
void check(bool ok, char const* step) {
    if (ok) {
        return;
    }
    char reason[256] = "no reason given";
    if (unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, reason, sizeof reason);
    }
    ERR_clear_error();
    throw std::runtime_error(std::string("test CA: ") + step + ": " + reason);
}

KeyPointer make_key() {
    KeyPointer key(EVP_EC_gen("P-256"));
    check(key != nullptr, "generating an EC P-256 key");
    return key;
}

struct Extension {
    int nid;
    char const* value;
};

// Signs `subject_key`'s certificate with `issuer_key`; a null issuer makes it
// self-signed.
CertificatePointer make_certificate(char const* common_name, EVP_PKEY* subject_key,
                                    X509* issuer, EVP_PKEY* issuer_key,
                                    std::vector<Extension> const& extensions) {
    CertificatePointer certificate(X509_new());
    check(certificate != nullptr, "allocating a certificate");
    X509* cert = certificate.get();
    check(X509_set_version(cert, X509_VERSION_3) == 1, "setting the version");

    BignumPointer serial(BN_new());
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1,
          "drawing a serial number");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr,
          "setting the serial number");

    // An hour of slack for clocks; thirty days outlasts any test run.
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "setting notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600) != nullptr, "setting notAfter");
    check(X509_set_pubkey(cert, subject_key) == 1, "setting the public key");

    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<unsigned char const*>("Varneth tests"), -1, -1, 0) == 1,
          "naming the organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<unsigned char const*>(common_name), -1, -1, 0) == 1,
          "naming the subject");
    check(X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) == 1,
          "naming the issuer");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    for (Extension const& extension : extensions) {
        ExtensionPointer made(X509V3_EXT_conf_nid(nullptr, &context, extension.nid, extension.value));
        check(made != nullptr, extension.value);
        check(X509_add_ext(cert, made.get(), -1) == 1, extension.value);
    }
    check(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "signing");
    return certificate;
}

std::string take_bio_text(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certificate_pem(X509* certificate) {
    BioPointer bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "writing a certificate");
    return take_bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
    BioPointer bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
    return take_bio_text(bio.get());
}

BioPointer read_only_bio(std::string const& text) {
    BioPointer bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    check(bio != nullptr, "reading PEM text");
    return bio;
}

}  // namespace

TestCa const& TestCa::instance() {
    static TestCa s_instance;
    return s_instance;
}

TestCa::TestCa() {
    KeyPointer ca_key = make_key();
    // No authority key id on the root: it is its own issuer and carries its key id.
    CertificatePointer ca = make_certificate(
        "Varneth Test CA", ca_key.get(), nullptr, ca_key.get(),
        {{NID_basic_constraints, "critical,CA:TRUE"},
         {NID_key_usage, "critical,keyCertSign,cRLSign"},
         {NID_subject_key_identifier, "hash"}});

    KeyPointer leaf_key = make_key();
    CertificatePointer leaf = make_certificate(
        "localhost", leaf_key.get(), ca.get(), ca_key.get(),
        {{NID_basic_constraints, "critical,CA:FALSE"},
         {NID_key_usage, "critical,digitalSignature"},
         {NID_ext_key_usage, "serverAuth"},
         {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
         {NID_subject_key_identifier, "hash"},
         {NID_authority_key_identifier, "keyid:always"}});

    m_ca_pem = certificate_pem(ca.get());
    m_leaf_certificate_pem = certificate_pem(leaf.get());
    m_leaf_key_pem = key_pem(leaf_key.get());

    m_folder = make_temp_folder("varneth-test-ca-");
    m_ca_file = m_folder / "ca.pem";
    base::AtomicWrite options;
    options.sync_folder = base::SyncFolder::No;
    auto written = base::write_file_atomic(m_ca_file, m_ca_pem, options);
    if (!written) {
        throw std::runtime_error(written.error());
    }
}

TestCa::~TestCa() {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

fs::path ca_file() {
    return TestCa::instance().ca_file();
}

void trust_test_ca(ScopedEnv& env) {
    std::string file = ca_file().string();
    env.set("SSL_CERT_FILE", file);
    env.set("CURL_CA_BUNDLE", file);
}

std::unique_ptr<LoopbackServer> LoopbackServer::http() {
    return std::unique_ptr<LoopbackServer>(
        new LoopbackServer(std::make_unique<httplib::Server>(), "http"));
}

std::unique_ptr<LoopbackServer> LoopbackServer::https() {
    TestCa const& ca = TestCa::instance();
    auto certificate_bio = read_only_bio(ca.leaf_certificate_pem());
    CertificatePointer certificate(PEM_read_bio_X509(certificate_bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "reading the leaf certificate");
    auto key_bio = read_only_bio(ca.leaf_key_pem());
    KeyPointer key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "reading the leaf key");
    // The server's context takes its own references; ours are freed on return.
    auto server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!server->is_valid()) {
        throw std::runtime_error("loopback server: the TLS context could not be set up");
    }
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(server), "https"));
}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : m_server(std::move(server)), m_scheme(std::move(scheme)) {
    // Clients pool their connections; a short keep-alive lets the server's workers
    // give up idle ones of clients in other processes quickly, whose connections the
    // destructor cannot end. A test that needs longer sets its own.
    m_server->set_keep_alive_timeout(1);
    // A kept-alive connection holds its worker until it ends, so a client that opens
    // more connections than there are workers waits for an idle one's time-out. The
    // downloader opens up to 32 at once; every one gets a worker at once.
    m_server->new_task_queue = [] { return new GrowingPool(40); };
    // A reply goes out as its head and then its body; with Nagle's algorithm on, the
    // body waits for the client's delayed acknowledgement, some 40 ms a request.
    m_server->set_tcp_nodelay(true);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("loopback server: cannot bind a port on 127.0.0.1");
    }
    m_thread = std::jthread([this] {
        m_server->listen_after_bind();
        m_listen_returned = true;
    });
    // The socket already accepts connections into its backlog; the wait is for stop():
    // a stop that comes before the accept loop runs would be missed and leave the
    // destructor waiting for ever.
    while (!m_server->is_running()) {
        if (m_listen_returned) {
            throw std::runtime_error("loopback server: the listening loop ended at once");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    m_server->stop();
    // The client side of this process pools its connections for the process's life.
    end_accepted_connections(m_port);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string LoopbackServer::base_url() const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace varneth::testing
