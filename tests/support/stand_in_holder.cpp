// A stand-in for a game build that runs as Varneth's runtime holder. It carries the
// holder mark, reads `VARNETH_RUNTIME_HOLDER`, connects to the control socket, greets
// with the key, reads the launcher's hello, answers "Acquired" and waits for "Commit".
// `STAND_IN_HOLDER_MODE` makes it misbehave instead:
//   silent        never connects (waits to be killed)
//   wrong-key     greets with a key one bit off
//   first-byte-2  greets with the byte 2 in front of the key
//   commit-first  answers "Commit" instead of "Acquired"
//   oversized     announces a frame of 64 MiB and one byte
//   replace-tree  replaces the folder `STAND_IN_HOLDER_REPLACE` by a new one of the
//                 same name before answering "Acquired"
// `STAND_IN_HOLDER_REPORT` names a file it writes, line by line: its process id, then
// the hello it was sent, then "committed" when the hand-off ended well.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// The mark as the launcher looks for it; the empty asm keeps its bytes in the file.
char const s_mark[] = "varneth-private-holder-v2;";

std::string s_report;

void report(std::string const& line) {
    if (!s_report.empty()) {
        std::ofstream(s_report, std::ios::app) << line << '\n';
    }
}

bool read_exact(int fd, char* into, std::size_t count) {
    while (count > 0) {
        ssize_t got = ::read(fd, into, count);
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, std::string const& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string frame(std::string const& body) {
    auto length = static_cast<std::uint32_t>(body.size());
    return std::string(reinterpret_cast<char const*>(&length), 4) + body;
}

// Waits for the launcher to close the connection, so the launcher's refusal is what
// ends the exchange.
int wait_for_close(int fd) {
    char byte;
    while (::read(fd, &byte, 1) > 0) {
    }
    return 3;
}

}  // namespace

int main() {
    asm volatile("" : : "r"(s_mark) : "memory");
    if (char const* file = std::getenv("STAND_IN_HOLDER_REPORT")) {
        s_report = file;
    }
    std::string mode = std::getenv("STAND_IN_HOLDER_MODE") ? std::getenv("STAND_IN_HOLDER_MODE") : "";
    report(std::to_string(::getpid()));
    if (mode == "silent") {
        for (;;) {
            ::pause();
        }
    }
    char const* address_text = std::getenv("VARNETH_RUNTIME_HOLDER");
    if (!address_text) {
        report("no holder address");
        return 2;
    }
    auto address = nlohmann::json::parse(address_text);
    std::string directory;
    for (auto const& byte : address.at("directory").at("Unix")) {
        directory.push_back(static_cast<char>(byte.get<int>()));
    }
    std::string greeting(1, mode == "first-byte-2" ? 2 : 1);
    for (auto const& byte : address.at("key")) {
        greeting.push_back(static_cast<char>(byte.get<int>()));
    }
    if (mode == "wrong-key") {
        greeting[1] = static_cast<char>(greeting[1] ^ 1);
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::string path = directory + "/control";
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || !write_all(fd, greeting)) {
        report("cannot connect");
        return 2;
    }
    std::uint32_t length = 0;
    if (!read_exact(fd, reinterpret_cast<char*>(&length), 4)) {
        return wait_for_close(fd);
    }
    std::string hello(length, '\0');
    if (!read_exact(fd, hello.data(), length)) {
        return wait_for_close(fd);
    }
    report(hello);
    if (mode == "oversized") {
        std::uint32_t too_long = (64u << 20) + 1;
        write_all(fd, std::string(reinterpret_cast<char const*>(&too_long), 4));
        return wait_for_close(fd);
    }
    if (mode == "commit-first") {
        write_all(fd, frame("\"Commit\""));
        return wait_for_close(fd);
    }
    if (mode == "replace-tree") {
        std::string folder = std::getenv("STAND_IN_HOLDER_REPLACE");
        if (::rename(folder.c_str(), (folder + ".old").c_str()) != 0 || ::mkdir(folder.c_str(), 0700) != 0) {
            report("cannot replace " + folder);
        }
    }
    write_all(fd, frame("\"Acquired\""));
    if (!read_exact(fd, reinterpret_cast<char*>(&length), 4) || length > 64) {
        return wait_for_close(fd);
    }
    std::string reply(length, '\0');
    if (read_exact(fd, reply.data(), length) && reply == "\"Commit\"") {
        report("committed");
        return 0;
    }
    return 3;
}
