// How the connected-device list reply is read: device list replies the
// simulator does not send, from a small gateway in the test that answers as
// the simulator does and then changes its Cmd 170 reply frames.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "DiscoveryFixture.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartMessage.h"
#include "platform/UdpSocket.h"

using namespace discovery_test;

namespace {

// Checks how the device list is read when the delimiter or byte count of a Cmd 170 reply has been
// changed. Each test hands Run a rewrite function; Run starts a loopback gateway on its own
// thread, connects the dialog to it and asks for the list. That thread has the simulator build the
// replies, passes the Cmd 170 frames through the rewrite and sends them, keeping the HART frames
// it receives. The tests then compare those requests and the resulting records with what the
// changed replies should lead to.
constexpr uint32_t kLoopback = 0x7F000001;
// A long frame starts with one delimiter byte and five address bytes, which puts the command at 6
// and the byte count at 7.
constexpr std::size_t kListCommandAt = 6; // in the simulator's long reply frames

class ListReplyPeer {
public:
    using Rewrite = std::function<void(std::vector<uint8_t>& frame)>;

    ListReplyPeer(GatewaySimConfig config, Rewrite rewrite) : m_config(std::move(config)), m_rewrite(std::move(rewrite))
    {
        int error = 0;
        m_socket = UdpSocket::Open(error);
        if (!m_socket || m_socket->Bind({kLoopback, 0}) != 0 || m_socket->SetReceiveTimeout(20) != 0) {
            throw std::runtime_error("the test gateway has no socket");
        }
        m_port = m_socket->LocalEndpoint().value_or(IpEndpoint{}).port;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ListReplyPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    ListReplyPeer(const ListReplyPeer&) = delete;
    ListReplyPeer& operator=(const ListReplyPeer&) = delete;

    uint16_t Port() const { return m_port; }
    std::vector<std::vector<uint8_t>> ReceivedFrames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    void Serve()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::array<uint8_t, kMaxEncodedMessage> buffer{};
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            ReceivedDatagram received;
            if (m_socket->ReceiveFrom(buffer.data(), buffer.size(), std::nullopt, received) != 0) continue;
            // Stored before the reply is sent, so a request that has been answered is already in
            // ReceivedFrames.
            if (received.length > kMessageHeaderSize && buffer[2] == kMsgIdHartPdu) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_frames.emplace_back(buffer.begin() + kMessageHeaderSize, buffer.begin() + received.length);
            }
            auto replies = GatewaySimulator::HandleDatagram(m_config, buffer.data(), received.length);
            for (std::vector<uint8_t>& reply : replies) {
                if (reply.size() > kMessageHeaderSize + kListCommandAt && reply[2] == kMsgIdHartPdu &&
                    reply[kMessageHeaderSize + kListCommandAt] == 170) {
                    std::vector<uint8_t> frame(reply.begin() + kMessageHeaderSize, reply.end());
                    m_rewrite(frame);
                    reply.resize(kMessageHeaderSize);
                    reply.insert(reply.end(), frame.begin(), frame.end());
                    // Bytes 6 and 7 hold the length of the whole message, high byte first, and the
                    // rewrite may have resized the frame. An 8-byte header with a 16-byte frame
                    // gives 00 18.
                    reply[6] = static_cast<uint8_t>(reply.size() >> 8);
                    reply[7] = static_cast<uint8_t>(reply.size() & 0xFF);
                }
                (void)m_socket->SendTo(received.source, reply.data(), reply.size());
            }
        }
    }

    GatewaySimConfig m_config;
    Rewrite m_rewrite;
    std::unique_ptr<UdpSocket> m_socket;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_frames;
    std::thread m_thread;
};

// The check byte after a change of the frame.
void Reseal(std::vector<uint8_t>& frame)
{
    // XOR of the bytes before the last: 02 80 00 00 gives 82. The frame must not be empty, since
    // back() needs a byte.
    uint8_t check = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
    frame.back() = check;
}

class ListReplyTest : public DiscoveryFixture {
protected:
    void TearDown() override
    {
        // The peer goes last, so anything the base tear-down sends still meets a running gateway.
        DiscoveryFixture::TearDown();
        peer.reset();
    }

    // Two devices behind the gateway; their list replies changed by rewrite.
    void Run(ListReplyPeer::Rewrite rewrite)
    {
        GatewaySimConfig config;
        config.devices = {{kDeviceType, 0x0A01, 7, "PT-A"}, {kDeviceType, 0x0B02, 7, "PT-B"}};
        peer = std::make_unique<ListReplyPeer>(config, std::move(rewrite));
        Connect(peer->Port());
        dlg->OnGetDeviceList();
    }

    std::unique_ptr<ListReplyPeer> peer;
};

TEST_F(ListReplyTest, ReplyIsReadAsLongFrameWhateverBitSevenOfItsDelimiter)
{
    Run([](std::vector<uint8_t>& frame) {
        // Turns a delimiter of 0x86 into 0x06.
        frame[0] &= 0x7F;
        Reseal(frame);
    });
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, 0x0A01, 0x0B02}));
    EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "PT-A", "PT-B"}));
}

TEST_F(ListReplyTest, OnlyWholeEntriesAreTaken)
{
    // Byte count 12: one entry and two bytes of the next, which are ignored.
    Run([](std::vector<uint8_t>& frame) {
        frame[7] = 12;
        Reseal(frame);
    });
    EXPECT_FALSE(ButtonEnabled());
    // The first reply yields one device, so the next request starts at index 1.
    EXPECT_EQ(ListRequestData(peer->ReceivedFrames()), (std::vector<std::vector<uint8_t>>{IndexData(0), IndexData(1)}));
    const std::vector<SentCommand> expected = {
        {kShortAddress, 0}, {1, 20}, {1, 128}, {1, 170}, {0x0A01, 0}, {0x0A01, 20}, {1, 170}, {0x0B02, 0}, {0x0B02, 20},
    };
    EXPECT_EQ(SentCommands(peer->ReceivedFrames()), expected);
    EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId, 0x0A01, 0x0B02}));
}

TEST_F(ListReplyTest, ReplyWithoutAWholeEntryEndsTheListWithSuccess)
{
    // Ten bytes would hold exactly one entry: 9 is one short, and 2 leaves just the two status
    // bytes.
    for (uint8_t byteCount : {uint8_t{9}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(byteCount));
        view = RecordingView();
        // Captured by value because the serving thread may call this after the loop variable has
        // gone.
        Run([byteCount](std::vector<uint8_t>& frame) {
            frame[7] = byteCount;
            Reseal(frame);
        });
        EXPECT_FALSE(ButtonEnabled());
        EXPECT_EQ(ListRequestData(peer->ReceivedFrames()), (std::vector<std::vector<uint8_t>>{IndexData(0)}));
        EXPECT_EQ(RecordIds(), (std::vector<uint32_t>{kGatewayId}));
        EXPECT_EQ(view.tags, (std::vector<std::string>{"VELNGW01"}));
    }
}

} // namespace
