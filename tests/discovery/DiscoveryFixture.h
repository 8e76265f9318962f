#pragma once

// What the discovery tests share: a dialog with a recording view (for the
// button's handler), discovery on a recording host (for its own steps), a
// fixed clock, and readers of the request frames a gateway received.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "support/FixedClock.h"
#include "support/RecordingHost.h"
#include "support/RecordingView.h"

namespace discovery_test {

inline const std::string kStamp = "03/05/2026 07:04:09:08 ";
constexpr uint16_t kGatewayType = 0x26FF;
constexpr uint32_t kGatewayId = 0x000001;
constexpr uint16_t kDeviceType = 0x2601;
constexpr int kShortAddress = -1;

// One request frame as the tests look at it.
struct SentCommand {
    int deviceId; // kShortAddress for the short-address frame
    int command;
    bool operator==(const SentCommand& other) const
    {
        return deviceId == other.deviceId && command == other.command;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SentCommand& sent)
{
    return out << "{" << sent.deviceId << ", " << sent.command << "}";
}

inline std::vector<SentCommand> SentCommands(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<SentCommand> sent;
    for (const auto& frame : frames) {
        if (frame.size() == kShortCmd0Frame.size()) {
            sent.push_back({kShortAddress, frame[2]});
        } else if (frame.size() >= 9) {
            sent.push_back({frame[3] << 16 | frame[4] << 8 | frame[5], frame[6]});
        }
    }
    return sent;
}

// The data bytes of every Cmd 170 request, in order.
inline std::vector<std::vector<uint8_t>> ListRequestData(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<std::vector<uint8_t>> data;
    for (const auto& frame : frames) {
        if (frame.size() >= 9 && frame[6] == 170) data.emplace_back(frame.begin() + 8, frame.end() - 1);
    }
    return data;
}

inline std::vector<uint8_t> IndexData(unsigned index)
{
    return {0x00, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index & 0xFF)};
}

// A stamped line of the pane, with its paragraph end.
inline std::string Line(const std::string& text)
{
    return kStamp + text + "\r\n\r\n";
}

// The dialog, talking to a gateway at 127.0.0.1 on the given port.
class DiscoveryFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        dlg.reset();
        host.reset();
    }

    void Connect(uint16_t port)
    {
        ClientDlgOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        dlg = std::make_unique<CClientDlg>(&view, false, options);
        ASSERT_TRUE(dlg->ConnectGateway("127.0.0.1", port, 600000));
        dlg->m_strMessages.clear();
    }

    // Discovery on a recording host, its session open to the gateway.
    void ConnectHost(uint16_t port)
    {
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        host = std::make_unique<RecordingHost>(options);
        ASSERT_TRUE(host->session.Connect("127.0.0.1", port, 600000));
        host->messages.clear();
    }

    // The device IDs of the records found, through the dialog or else the host.
    std::vector<uint32_t> RecordIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& record : dlg ? dlg->DeviceList() : host->discovery.Devices())
            ids.push_back(record->GetDeviceId());
        return ids;
    }

    bool ButtonEnabled() const { return view.IsControlEnabled(IDC_GET_DEVICE_LIST); }

    FixedClock clock;
    RecordingView view;
    std::unique_ptr<CClientDlg> dlg;
    std::unique_ptr<RecordingHost> host;
};

} // namespace discovery_test
