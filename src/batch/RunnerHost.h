#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CHartResponse;
class CMessageLog;

// What the request-file runner needs of the program around it: a gateway
// session, the one road of a HART request, the place its texts go, the log,
// and the two things a window does between and after passes. The dialog
// implements it; tests can use a small fake.
class IRunnerHost {
public:
    virtual ~IRunnerHost() = default;

    // Reports a text (stamped when asked).
    virtual void AddMessage(std::string text, bool timestamp) = 0;
    // Opens a gateway session and reports what the client said; never throws.
    virtual bool ConnectGateway(const std::string& address, int port, int inactivityCloseTime) = 0;
    // Whether the client holds a session.
    virtual bool IsGatewayConnected() = 0;
    // Ends the client's session (the gateway is told, so it frees the
    // session's slot) and closes its socket; raises the error the client raises.
    virtual void CloseGatewaySession() = 0;
    // Sends the frame and passes on the exchange's texts; gives the response,
    // or none when the exchange failed.
    virtual std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t* frame, std::size_t frameLength) = 0;
    // Reports a HART response's rendering (and its explanation while
    // responses are decoded).
    virtual void AddResponseMessage(const CHartResponse& response) = 0;
    // ExchangeFrame, then AddResponseMessage of the response when one came:
    // one exchange and its texts, which a host may write out together.
    virtual std::unique_ptr<CHartResponse> ExchangeFrameAndShowResponse(const uint8_t* frame,
                                                                        std::size_t frameLength);

    // The message log, and the switch under which reported texts reach it.
    virtual CMessageLog& Log() = 0;
    virtual void SetLogActive(bool active) = 0;
    // Console mode: no window, and the console gets every text.
    virtual bool IsConsoleMode() const = 0;

    // Window mode: the next loop pass in pauseMs (nothing in console mode).
    virtual void ScheduleLoopPass(uint32_t pauseMs) = 0;
    // Window mode: the controls as after a run, Apply too when reenableApply,
    // and the pane refreshed (nothing in console mode).
    virtual void RestoreRunControls(bool reenableApply) = 0;
};
