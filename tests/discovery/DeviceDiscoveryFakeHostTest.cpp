// Discovery against a fake host, for what the real client and the gateway
// simulator cannot show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceDiscovery.h"
#include "discovery/DiscoveryHost.h"
#include "messages/HartMessage.h"
#include "messages/TextError.h"

namespace {

// Records the texts and tags; every exchange raises.
class RaisingDiscoveryHost : public IDiscoveryHost {
public:
    std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t*, std::size_t) override
    {
        ++exchanges;
        throw CTextError("SendHartRequest Invalid arguments.");
    }
    void AddMessage(std::string text, bool) override { texts.push_back(std::move(text)); }
    void AddResponseMessage(const CHartResponse&) override {}
    void AddDeviceTag(const std::string& tag) override { tags.push_back(tag); }
    void SelectDeviceTag(int) override {}

    int exchanges = 0;
    std::vector<std::string> texts;
    std::vector<std::string> tags;
};

TEST(DeviceDiscoveryFakeHostTest, AnExchangeThatRaisesEndsTheDiscoveryWithItsText)
{
    RaisingDiscoveryHost host;
    CDeviceDiscovery discovery(host);
    EXPECT_EQ(discovery.GetDeviceList(), 0);
    EXPECT_EQ(host.exchanges, 1);
    EXPECT_EQ(host.texts, (std::vector<std::string>{"SendHartRequest Invalid arguments."}));
    EXPECT_TRUE(host.tags.empty());
    EXPECT_TRUE(discovery.m_deviceList.empty());
}

} // namespace
