// The floor of a console exchange: a bare sendto/recvfrom loop against the
// gateway that also writes one console entry of the program's size per
// exchange, in one write (and, with a log file, the same entry to the file,
// in one write). The session is opened as the program opens it (message id
// 0 first) and closed at the end (message id 1); each exchange sends the
// same HART PDU (message id 3, the frame 02 80 00 00 with its check byte).
//
//   bench_bare_exchange PORT EXCHANGES ENTRY_BYTES [LOGFILE LOG_ENTRY_BYTES]
//
// Exit status 0 when every exchange had its reply, 1 otherwise.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "messages/HartFrame.h"
#include "messages/HartMessage.h"

namespace {

// The inactivity close time the program asks for.
constexpr uint32_t kInactivityCloseTimeMs = 600000;

// Sends the datagram and waits (at most the socket's time-out) for one reply.
bool Exchange(int descriptor, const sockaddr_in& gateway, const uint8_t* wire, uint16_t length)
{
    if (sendto(descriptor, wire, length, 0, reinterpret_cast<const sockaddr*>(&gateway), sizeof gateway) != length) {
        return false;
    }
    uint8_t reply[kMaxEncodedMessage];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    return recvfrom(descriptor, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize) > 0;
}

// The whole entry in one write; false when it did not all go.
bool WriteEntry(int descriptor, const std::string& entry)
{
    return write(descriptor, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
}

// An entry of that many bytes: text lines ending in CR LF, as the program's.
std::string Entry(long bytes)
{
    std::string entry;
    for (long index = 0; index < bytes; ++index) entry += (index % 80 == 78) ? '\r' : (index % 80 == 79) ? '\n' : 'x';
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fputs("usage: bench_bare_exchange PORT EXCHANGES ENTRY_BYTES [LOGFILE LOG_ENTRY_BYTES]\n", stderr);
        return 1;
    }
    const long port = std::strtol(argv[1], nullptr, 10);
    const long exchanges = std::strtol(argv[2], nullptr, 10);
    const std::string entry = Entry(std::strtol(argv[3], nullptr, 10));
    int logDescriptor = -1;
    std::string logEntry;
    if (argc == 6) {
        logDescriptor = open(argv[4], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logDescriptor < 0) return 1;
        logEntry = Entry(std::strtol(argv[5], nullptr, 10));
    }

    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return 1;
    timeval limit{1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in gateway{};
    gateway.sin_family = AF_INET;
    gateway.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    gateway.sin_port = htons(static_cast<uint16_t>(port));

    // The three datagrams are made once, before the loop.
    uint8_t wire[kMaxEncodedMessage];
    uint16_t length = CreateInitSessionRequest(1, kInactivityCloseTimeMs, 1)->Encode(wire);
    if (!Exchange(descriptor, gateway, wire, length)) return 1;
    std::vector<uint8_t> frame = {0x02, 0x80, 0x00, 0x00};
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
    length = CreatePduRequest(2, frame.data(), static_cast<int>(frame.size()))->Encode(wire);

    bool allAnswered = true;
    for (long index = 0; index < exchanges && allAnswered; ++index) {
        allAnswered = Exchange(descriptor, gateway, wire, length) && WriteEntry(STDOUT_FILENO, entry) &&
                      (logDescriptor < 0 || WriteEntry(logDescriptor, logEntry));
    }

    length = CHartRequest(kMsgIdSessionClose, 3).Encode(wire);
    (void)Exchange(descriptor, gateway, wire, length);
    close(descriptor);
    if (logDescriptor >= 0) close(logDescriptor);
    return allAnswered ? 0 : 1;
}
