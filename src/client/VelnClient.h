#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/ExchangeReport.h"
#include "messages/HartMessage.h"

class UdpSocket;

// Settings of the client that tests shorten; the program uses the defaults.
struct VelnClientOptions {
    uint32_t sendTimeoutMs = 30000;
    uint32_t receiveTimeoutMs = 30000;
    // The millisecond tick stored as the last reply's tick (ReadTickCount when empty).
    std::function<uint32_t()> tick;
};

// The one connection to a gateway: one UDP socket, the gateway's address and
// port, and the transaction counter. It never shows anything: every step goes
// into the caller's CExchangeReport.
class CVelnClient {
public:
    explicit CVelnClient(VelnClientOptions options = {});
    virtual ~CVelnClient();
    CVelnClient(const CVelnClient&) = delete;
    CVelnClient& operator=(const CVelnClient&) = delete;

    // Opens the socket and the session. Throws CTextError with
    // "Invalid argument in CVelnClient.Connect." for an empty (trimmed) address
    // or port 0. Returns the session flag.
    bool Connect(const std::string& address, int port, int inactivityCloseTime, CExchangeReport* report);
    // The session-initiate exchange on a freshly opened socket.
    bool InitSession(int inactivityCloseTime, CExchangeReport* report);
    // Sends the frame as a HART PDU and returns the decoded response, or none
    // (the report says why).
    std::unique_ptr<CHartResponse> SendHartRequest(const uint8_t* frame, int frameLength, CExchangeReport* report);
    // Clears the session flag and closes the socket; never fails.
    void CloseSocket();

    bool IsConnected() const { return m_connected; }
    uint32_t GetLastReplyTick() const { return m_lastReplyTick; }
    uint16_t NextTranId();

    // The two halves of an exchange.
    bool SendRequest(CHartRequest& request, CExchangeReport* report);
    bool ReceiveResponse(uint8_t* buffer, int& length, std::string& prefix, CExchangeReport* report);

    const std::string& GetAddress() const { return m_address; }
    int GetPort() const { return m_port; }

private:
    VelnClientOptions m_options;
    std::unique_ptr<UdpSocket> m_socket;   // none while closed
    bool m_connected = false;
    std::string m_address;
    int m_port = 0;
    uint32_t m_lastReplyTick = 0;
    uint16_t m_tranId = 1;
};
