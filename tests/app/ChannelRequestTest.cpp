#include "app/ChannelRequest.h"

#include <gtest/gtest.h>

#include <string>

TEST(ChannelRequestTest, APlainTransportHasNoCredentialsAndKeepsTheConnectTimeOut)
{
    ChannelSettings channel;
    channel.connectTimeoutMs = 1234;
    ChannelRequest request;
    request.transport = GatewayTransport::Tcp;
    request.pskIdentity = "gw1"; // not asked for by a plain transport
    std::string why;
    ASSERT_TRUE(MakeChannelSettings(request, channel, why));
    EXPECT_EQ(channel.transport, GatewayTransport::Tcp);
    EXPECT_EQ(channel.connectTimeoutMs, 1234u);
    EXPECT_EQ(channel.credentials, nullptr);
}

TEST(ChannelRequestTest, ASecuredTransportCarriesWhatWasAskedFor)
{
    ChannelSettings channel;
    ChannelRequest request;
    request.transport = GatewayTransport::Dtls;
    request.pskIdentity = "gw1";
    request.certFile = "client.pem";
    request.keyFile = "client.key";
    request.caFile = "ca.pem";
    std::string why;
    ASSERT_TRUE(MakeChannelSettings(request, channel, why));
    ASSERT_NE(channel.credentials, nullptr);
    EXPECT_EQ(channel.credentials->pskIdentity, "gw1");
    EXPECT_TRUE(channel.credentials->pskKey.empty());
    EXPECT_EQ(channel.credentials->certFile, "client.pem");
    EXPECT_EQ(channel.credentials->keyFile, "client.key");
    EXPECT_EQ(channel.credentials->caFile, "ca.pem");
}

TEST(ChannelRequestTest, AKeyFileThatCannotBeReadIsRefusedNamingIt)
{
    ChannelSettings channel;
    channel.transport = GatewayTransport::Udp;
    ChannelRequest request;
    request.transport = GatewayTransport::Tls;
    request.pskFile = "no-such-dir-for-a-key/gw.key";
    std::string why;
    EXPECT_FALSE(MakeChannelSettings(request, channel, why));
    EXPECT_NE(why.find("no-such-dir-for-a-key/gw.key"), std::string::npos) << why;
    // The channel asked for before is left as it was.
    EXPECT_EQ(channel.transport, GatewayTransport::Udp);
    EXPECT_EQ(channel.credentials, nullptr);
}
