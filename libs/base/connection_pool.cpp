/*
 * Builds a libcurl share handle together with the mutexes that guard it, and hands both out as one
 * shared pointer. libcurl calls back into the pool around each use of shared data, so the handle
 * and the locks have to live and die together.
 */
#include "base/connection_pool.hpp"

#include <curl/curl.h>

#include <mutex>

#include "base/curl_library.hpp"

namespace varneth::base {

namespace {

class ConnectionPool {
public:
    ConnectionPool() : m_share(curl_share_init()) {
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, unlock);
        // The callbacks get this address back as their last argument, so the pool must stay where
        // it was built; the deleted copies keep it there.
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // The locks are members and outlive this body, so callbacks made during the cleanup still find
    // them.
    ~ConnectionPool() { curl_share_cleanup(m_share); }
    ConnectionPool(ConnectionPool const&) = delete;
    ConnectionPool& operator=(ConnectionPool const&) = delete;

    CURLSH* share() const { return m_share; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ConnectionPool*>(self)->m_locks[data % k_lock_count].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<ConnectionPool*>(self)->m_locks[data % k_lock_count].unlock();
    }

    static constexpr int k_lock_count = CURL_LOCK_DATA_LAST;
    CURLSH* m_share;
    std::mutex m_locks[k_lock_count];
};

}  // namespace

std::shared_ptr<void> make_connection_pool() {
    if (!load_curl_library()) {
        return nullptr;
    }
    auto pool = std::make_shared<ConnectionPool>();
    // The pointer shows the CURLSH handle but counts references on the pool, so the last holder to
    // let go destroys the pool.
    return std::shared_ptr<void>(pool, pool->share());
}

}  // namespace varneth::base
