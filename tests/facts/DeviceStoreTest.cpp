// The device store: senders found by long address, identity or polling
// address; unknown devices; tags learned later; the gateway first.
#include <gtest/gtest.h>

#include "facts/DeviceStore.h"
#include "facts/ReplyMessages.h"

namespace {

std::optional<std::size_t> Apply(CDeviceStore& store, const Bytes& message, bool fromGateway = false,
                                 int64_t time = 1000)
{
    return store.Apply(Facts(message, fromGateway, time), time);
}

TEST(DeviceStoreTest, AnUnknownDeviceIsKnownByItsAddressUntilItsTagIsLearned)
{
    CDeviceStore store;
    ASSERT_EQ(Apply(store, LongReply(kDeviceA, 1, UnitsValue(12, 50.25f)), false, 10), 0u);
    ASSERT_EQ(store.Devices().size(), 1u);
    const DeviceRecord& device = store.Devices()[0];
    EXPECT_EQ(DeviceDisplayName(device), "260A000001");
    EXPECT_FALSE(device.manufacturer);
    ASSERT_NE(device.LatestPrimaryValue(), nullptr);
    EXPECT_EQ(device.LatestPrimaryValue()->value, 50.25f);

    Apply(store, LongReply(kDeviceA, 13, Join({PackAscii("PT-101  "), Bytes(15, 0)})));
    EXPECT_EQ(DeviceDisplayName(store.Devices()[0]), "PT-101");
    Bytes longTag = {'F', 'e', 'e', 'd', ' ', 'P', 'u', 'm', 'p'};
    longTag.resize(32, 0);
    Apply(store, LongReply(kDeviceA, 20, longTag));
    EXPECT_EQ(DeviceDisplayName(store.Devices()[0]), "Feed Pump");

    Apply(store, LongReply(kDeviceA, 0, Identity7(kDeviceA, 0x6001)));
    ASSERT_EQ(store.Devices().size(), 1u);
    EXPECT_EQ(store.Devices()[0].manufacturer, 0x6001u);
    EXPECT_EQ(store.Devices()[0].hartRevision, 7u);
    EXPECT_EQ(store.Devices()[0].latest.size(), 1u); // the PV is kept
}

TEST(DeviceStoreTest, LatestValuesAreOnePerCommandAndVariable)
{
    CDeviceStore store;
    Apply(store, LongReply(kDeviceA, 1, UnitsValue(12, 1.0f)), false, 1);
    Bytes loop;
    AppendFloat(loop, 4.0f);
    Apply(store, LongReply(kDeviceA, 3, Join({loop, UnitsValue(12, 2.0f)})), false, 2);
    Apply(store, LongReply(kDeviceA, 1, UnitsValue(12, 3.0f), 0, 0x40), false, 3);
    const DeviceRecord& device = store.Devices()[0];
    ASSERT_EQ(device.latest.size(), 3u); // Cmd 1 PV, Cmd 3 loop current, Cmd 3 PV
    EXPECT_EQ(device.latest[0].value, 3.0f);
    EXPECT_EQ(device.LatestPrimaryValue()->value, 3.0f);
    EXPECT_EQ(device.deviceStatus, 0x40);
    EXPECT_EQ(device.lastHeard, 3);
    EXPECT_EQ(DeviceStatusWords(0x40), "configuration changed");
    EXPECT_EQ(DeviceStatusWords(0), "ok");
}

TEST(DeviceStoreTest, AShortFrameSenderIsMatchedToItsIdentityOnceSeen)
{
    CDeviceStore store;
    Apply(store, ShortReply(2, 1, UnitsValue(12, 1.0f)));
    ASSERT_EQ(store.Devices().size(), 1u);
    EXPECT_EQ(DeviceDisplayName(store.Devices()[0]), "polling address 2");
    Apply(store, ShortReply(2, 0, Identity7(kDeviceB)));
    ASSERT_EQ(store.Devices().size(), 1u);
    EXPECT_EQ(store.Devices()[0].longAddress, kDeviceB);
    Apply(store, LongReply(kDeviceB, 1, UnitsValue(12, 2.0f)));
    EXPECT_EQ(store.Devices().size(), 1u);
    Apply(store, ShortReply(3, 1, UnitsValue(12, 2.0f)));
    EXPECT_EQ(store.Devices().size(), 2u);
}

TEST(DeviceStoreTest, TheGatewayLeadsAndTheOthersKeepTheirOrder)
{
    CDeviceStore store;
    Apply(store, LongReply(kDeviceA, 1, UnitsValue(12, 1.0f)));
    Apply(store, LongReply(kDeviceB, 1, UnitsValue(12, 1.0f)));
    const HartLongAddress gateway{0x26, 0x01, 0, 0, 9};
    EXPECT_EQ(Apply(store, ShortReply(0, 0, Identity7(gateway)), true), 0u);
    Apply(store, LongReply(gateway, 20, Bytes(32, 'G')), true);
    const auto& devices = store.Devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_TRUE(devices[0].isGateway);
    EXPECT_EQ(devices[0].longAddress, gateway);
    EXPECT_EQ(devices[0].id, 2u);
    EXPECT_EQ(devices[0].longTag, std::string(32, 'G'));
    EXPECT_EQ(devices[1].longAddress, kDeviceA);
    EXPECT_EQ(devices[2].longAddress, kDeviceB);
    EXPECT_FALSE(store.Apply(ReplyFacts{}, 0));
}

// One manufacturer table names the code, whether it came in one byte (before
// HART 7) or in two; a code it does not hold is shown by its number.
TEST(DeviceStoreTest, AManufacturerIsNamedByTheOneTableOrShownByItsNumber)
{
    const struct {
        unsigned code;
        const char* text;
    } cases[] = {{0x26, "Rosemount"}, {0x002A, "Siemens"}, {0x11, "Endress+Hauser"}, {0x6001, "0x6001"}, {0, "0x0000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(HartManufacturerText(c.code), c.text) << c.code;
        EXPECT_EQ(HartManufacturerName(c.code), c.code == 0x6001 || c.code == 0 ? "" : c.text) << c.code;
    }
}

} // namespace
