// Capture files written through libpcap and read back through it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PcapReader.h"
#include "platform/PcapWriter.h"
#include "support/Ipv4UdpPacket.h"

namespace {

const Ipv4Endpoint kClient{0x7F000001, 40001};
const Ipv4Endpoint kGateway{0x7F000102, 20004};

std::filesystem::path TempDir()
{
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("pcapwriter-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> Pattern(std::size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (std::size_t at = 0; at < length; ++at) bytes[at] = static_cast<uint8_t>(at * 7 + 1);
    return bytes;
}

TEST(PcapWriterTest, PayloadsFromEmptyToTheLargestRoundTripAsCheckedPackets)
{
    const std::string path = (TempDir() / "sizes.pcap").string();
    PcapWriter writer(path);
    // The header is on disk before any packet.
    EXPECT_TRUE(ReadCapturePackets(path).empty());

    const std::vector<std::size_t> lengths = {0, 1, 8, 511, PcapWriter::kMaxPayload};
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        const std::vector<uint8_t> payload = Pattern(lengths[index]);
        // Odd packets go the other way round.
        writer.WriteUdp(CaptureTime{1700000000 + static_cast<int64_t>(index), 999999}, index % 2 ? kGateway : kClient,
                        index % 2 ? kClient : kGateway, payload.data(), payload.size());
    }
    EXPECT_THROW(writer.WriteUdp(CaptureTime{}, kClient, kGateway, Pattern(PcapWriter::kMaxPayload + 1).data(),
                                 PcapWriter::kMaxPayload + 1),
                 std::runtime_error);

    const std::vector<CapturedPacket> packets = ReadCapturePackets(path);
    ASSERT_EQ(packets.size(), lengths.size());
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        SCOPED_TRACE("payload of " + std::to_string(lengths[index]) + " bytes");
        const Ipv4UdpPacket packet = ParseIpv4UdpPacket(packets[index].bytes);
        EXPECT_TRUE(packet.wellFormed);
        EXPECT_TRUE(packet.ipChecksumOk);
        EXPECT_TRUE(packet.udpChecksumOk);
        EXPECT_EQ(packet.identification, index);
        EXPECT_EQ(packet.source, index % 2 ? "127.0.1.2:20004" : "127.0.0.1:40001");
        EXPECT_EQ(packet.destination, index % 2 ? "127.0.0.1:40001" : "127.0.1.2:20004");
        EXPECT_EQ(packet.payload, Pattern(lengths[index]));
        EXPECT_EQ(packets[index].wireLength, 28 + lengths[index]);
        EXPECT_EQ(packets[index].time.seconds, 1700000000 + static_cast<int64_t>(index));
        EXPECT_EQ(packets[index].time.microseconds, 999999);
    }
}

TEST(PcapWriterTest, AnExistingFileIsTruncated)
{
    const std::string path = (TempDir() / "again.pcap").string();
    const std::vector<uint8_t> payload = Pattern(3);
    {
        PcapWriter first(path);
        first.WriteUdp(NowCaptureTime(), kClient, kGateway, payload.data(), payload.size());
    }
    PcapWriter second(path);
    EXPECT_TRUE(ReadCapturePackets(path).empty());
}

TEST(PcapWriterTest, ADashIsAFileOfThatNameNotStandardOutput)
{
    const std::filesystem::path dir = TempDir();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        PcapWriter writer("-");
        const std::vector<uint8_t> payload = Pattern(2);
        writer.WriteUdp(NowCaptureTime(), kClient, kGateway, payload.data(), payload.size());
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadCapturePackets((dir / "-").string()).size(), 1u);
}

TEST(PcapReaderTest, AFileThatIsNoCaptureIsAnErrorNamingIt)
{
    const std::filesystem::path dir = TempDir();
    std::ofstream(dir / "notes.txt") << "not a capture file\n";
    for (const char* name : {"missing.pcap", "notes.txt"}) {
        const std::string path = (dir / name).string();
        try {
            ReadCapturePackets(path);
            ADD_FAILURE() << "read " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

} // namespace
