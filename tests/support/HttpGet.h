#pragma once

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Whether an answer holds its headers and the whole body its
// Content-Length announces (a server may keep the connection open).
inline bool AnswerIsWhole(const std::string& answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::size_t field = answer.find("Content-Length: ");
    if (field == std::string::npos || field > end) return false;
    const std::size_t length = std::stoul(answer.substr(field + 16, answer.find("\r\n", field) - field - 16));
    return answer.size() >= end + 4 + length;
}

// One HTTP/1.0 GET from 127.0.0.1:port, for a test that scrapes a server:
// the whole answer (status line, headers and body), or empty when nothing
// came within the time given.
inline std::string HttpGetLoopback(int port, const std::string& path, int timeoutMs = 5000)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Bounded: at most 16 MiB, each read within the time given.
            while (answer.size() < (16u << 20)) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, timeoutMs) != 1) break;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                answer.append(buffer, static_cast<std::size_t>(got));
                if (AnswerIsWhole(answer)) break;
            }
        }
    }
    ::close(fd);
    return answer;
}

// The body of an HTTP answer (after the blank line); empty without one.
inline std::string HttpBody(const std::string& answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}
