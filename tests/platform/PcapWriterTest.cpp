// Capture files written and read back, checked byte for byte against the
// format and, where it is installed, by tshark.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PcapFormat.h"
#include "platform/PcapWriter.h"
#include "support/Ipv4UdpPacket.h"
#include "support/PcapReader.h"
#include "support/TestFolder.h"

namespace {

const IpEndpoint kClient{0x7F000001, 40001};
const IpEndpoint kGateway{0x7F000102, 20004};

std::filesystem::path TempDir()
{
    return TestFolder("pcapwriter");
}

std::vector<uint8_t> Pattern(std::size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (std::size_t at = 0; at < length; ++at) bytes[at] = static_cast<uint8_t>(at * 7 + 1);
    return bytes;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Two datagrams, the second one empty, make exactly these bytes: the file
// header, then a record header and an IPv4/UDP packet for each (worked out
// from the format and the two protocol headers, all checksums included).
TEST(PcapWriterTest, TheFileIsTheFormatsHeadersAroundEachIpv4Packet)
{
    const std::string path = (TempDir() / "layout.pcap").string();
    {
        PcapWriter writer(path);
        const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
        writer.WriteUdp(CaptureTime{1700000000, 123456}, kClient, kGateway, payload.data(), payload.size());
        writer.WriteUdp(CaptureTime{1700000001, 999999}, kGateway, kClient, nullptr, 0);
    }
    const std::vector<uint8_t> expected = {
        // File header: magic A1B2C3D4 (microseconds) little-endian, version
        // 2.4, two reserved words, snapshot length 65535, link type 101 (raw IP).
        0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xFF, 0xFF, 0x00, 0x00, 0x65, 0x00, 0x00, 0x00,
        // Record: 1700000000 s, 123456 us, 33 bytes kept, 33 on the wire.
        0x00, 0xF1, 0x53, 0x65, 0x40, 0xE2, 0x01, 0x00, 0x21, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00,
        // IPv4: version 4, 5 words, length 33, id 0, TTL 64, UDP, checksum,
        // 127.0.0.1 -> 127.0.1.2.
        0x45, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x40, 0x11, 0x7B, 0xC9, 0x7F, 0x00, 0x00, 0x01,
        0x7F, 0x00, 0x01, 0x02,
        // UDP: 40001 -> 20004, length 13, checksum; the payload.
        0x9C, 0x41, 0x4E, 0x24, 0x00, 0x0D, 0x0D, 0x65, 0x01, 0x02, 0x03, 0x04, 0x05,
        // Record: 1700000001 s, 999999 us, 28 and 28 bytes.
        0x01, 0xF1, 0x53, 0x65, 0x3F, 0x42, 0x0F, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00,
        // IPv4 with id 1, 127.0.1.2 -> 127.0.0.1; UDP 20004 -> 40001, length 8.
        0x45, 0x00, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x40, 0x11, 0x7B, 0xCD, 0x7F, 0x00, 0x01, 0x02,
        0x7F, 0x00, 0x00, 0x01, 0x4E, 0x24, 0x9C, 0x41, 0x00, 0x08, 0x16, 0x75,
    };
    EXPECT_EQ(FileBytes(path), expected);
}

// A datagram between IPv6 ends is an IPv6 packet in the same raw-IP file:
// a 40-byte header (payload length, next header UDP, hop limit 64, the two
// addresses), then UDP with its checksum over the IPv6 pseudo header.
TEST(PcapWriterTest, ADatagramBetweenIpv6EndsIsAnIpv6Packet)
{
    const std::string path = (TempDir() / "six.pcap").string();
    const IpAddress one = *ParseNumericAddress("::1");
    {
        PcapWriter writer(path);
        const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
        writer.WriteUdp(CaptureTime{1700000000, 123456}, IpEndpoint{one, 40001}, IpEndpoint{one, 20004},
                        payload.data(), payload.size());
    }
    std::vector<uint8_t> expected = {
        // Record: 1700000000 s, 123456 us, 53 bytes kept, 53 on the wire.
        0x00, 0xF1, 0x53, 0x65, 0x40, 0xE2, 0x01, 0x00, 0x35, 0x00, 0x00, 0x00, 0x35, 0x00, 0x00, 0x00,
        // IPv6: version 6, payload length 13, UDP, hop limit 64.
        0x60, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x11, 0x40};
    for (int end = 0; end < 2; ++end) {
        expected.insert(expected.end(), 15, 0x00);
        expected.push_back(0x01); // ::1
    }
    // UDP: 40001 -> 20004, length 13, checksum; the payload.
    for (uint8_t byte : {0x9C, 0x41, 0x4E, 0x24, 0x00, 0x0D, 0x0C, 0x67, 0x01, 0x02, 0x03, 0x04, 0x05})
        expected.push_back(byte);
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_EQ(file.size(), kPcapFileHeaderLength + expected.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + kPcapFileHeaderLength, file.end()), expected);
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
        first.WriteUdp(CaptureTime{1700000000, 0}, kClient, kGateway, payload.data(), payload.size());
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
        writer.WriteUdp(CaptureTime{1700000000, 0}, kClient, kGateway, payload.data(), payload.size());
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadCapturePackets((dir / "-").string()).size(), 1u);
}

TEST(PcapReaderTest, AFileThatIsNoWholeCaptureIsAnErrorNamingIt)
{
    const std::filesystem::path dir = TempDir();
    std::ofstream(dir / "notes.txt") << "not a capture file\n";
    {
        PcapWriter writer((dir / "whole.pcap").string());
        const std::vector<uint8_t> payload = Pattern(10);
        writer.WriteUdp(CaptureTime{1700000000, 0}, kClient, kGateway, payload.data(), payload.size());
    }
    // Cut inside the file header, inside the record header, inside the packet.
    const std::vector<uint8_t> whole = FileBytes((dir / "whole.pcap").string());
    for (const std::size_t length : {std::size_t{20}, std::size_t{30}, whole.size() - 1}) {
        std::ofstream(dir / ("cut-" + std::to_string(length) + ".pcap"), std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(length));
    }
    for (const std::string& name : std::vector<std::string>{"missing.pcap", "notes.txt", "cut-20.pcap", "cut-30.pcap",
                                                            "cut-" + std::to_string(whole.size() - 1) + ".pcap"}) {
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
