#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpEndpoint.h"
#include "platform/RecordFile.h"

// A wall-clock instant as capture files keep it.
struct CaptureTime {
    int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC
    int32_t microseconds = 0; // 0 to 999999
};

// A capture file in the standard pcap format (PcapFormat.h) whose packets
// are IPv4 or IPv6 packets (raw IP link type). Each UDP datagram becomes one
// IP packet (IPv6 when an end is an IPv6 one) with a UDP header around its payload, stamped with the time its
// caller gives (the writer reads no clock), and every packet goes to the
// file in one write at once, so the file stays readable when the program is
// killed. Each packet is one record of a CRecordFile: a write that fails
// cuts the packet it tore off the file and stops the capture, so the file
// ends with its last whole packet. The file closes with the object.
class PcapWriter {
public:
    // The largest payload one IPv4 packet can carry in a UDP datagram.
    static constexpr std::size_t kMaxPayload = 65535 - 20 - 8;

    // Creates the file (truncating an existing one; "-" is a file of that
    // name) and writes its header. Throws std::runtime_error "Cannot create
    // the capture file <path>: <reason>" when it cannot be opened, "Cannot
    // write the capture file <path>: <reason>" when the header cannot be
    // written.
    explicit PcapWriter(const std::string& path);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // The handler called once when a packet's write fails (CRecordFile's).
    void SetFailureHandler(CRecordFile::FailureHandler onFailure);

    // Writes one UDP datagram from source to destination, taken at time, as
    // an IPv4 packet (header checksum and UDP checksum filled in), or an
    // IPv6 one (UDP checksum filled in). True when
    // it reached the file; false when the file stops on this write or had
    // stopped before (GetFailureText says why). Throws std::runtime_error
    // when the payload is longer than kMaxPayload (nothing written, the file
    // stays open).
    bool WriteUdp(const CaptureTime& time, const IpEndpoint& source, const IpEndpoint& destination,
                  const uint8_t* payload, std::size_t length);

    // True until a write failed.
    bool IsOpen() const { return m_file.IsOpen(); }
    // "Cannot write the capture file <path>: <reason>" once a write failed;
    // empty while the file is open.
    std::string GetFailureText() const;
    // The file's name as given.
    const std::string& Path() const { return m_file.GetPath(); }

private:
    CRecordFile m_file;
    uint16_t m_identification = 0;
    std::vector<uint8_t> m_record; // one packet's record header and bytes, reused
};
