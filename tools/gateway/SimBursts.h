#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Devices in burst mode behind a simulated gateway, and the published
// messages the gateway sends for them. A burst device sends the reply of its
// burst command unasked, every period, in a burst frame (delimiter frame
// type 1, BACK: HCF_SPEC-81, "Data Link Layer"); the gateway wraps each in
// a message of type 2 (publish/notification) with message id 3, as HART-IP
// names the message types (FieldComm Group HART-IP, HCF_SPEC-85; the same
// values as the public Wireshark HART-IP dissector: 0 request, 1 response,
// 2 publish, 3 error, 15 NAK), and sends it to every session that
// subscribed with Cmd 533 (HartSubscription.h), or with publishToAll to
// every session.

// A flaw a burst is sent with, for tests of the client's bad input.
enum class SimBurstDefect {
    None,
    BadCheck,  // the check byte of the frame is wrong
    Truncated, // the frame is cut before its check byte (the header says so)
};

struct SimBurst {
    uint32_t deviceId = 0;       // 24 bits: a device of the list
    uint8_t command = 1;         // the burst command (0-253)
    int64_t periodUs = 1000000;  // microseconds between bursts (at least kMinBurstPeriodUs)
    SimBurstDefect defect = SimBurstDefect::None;
};

// The shortest period: 10,000 messages a second.
constexpr int64_t kMinBurstPeriodUs = 100;
// The longest: an hour.
constexpr int64_t kMaxBurstPeriodUs = 3600LL * 1000 * 1000;

// "DEV:CMD:PERIOD_MS[:bad-check|:truncated]": the device ID in hexadecimal
// (0x optional), the command in decimal (0-253), the period in milliseconds
// with at most three decimals (0.1 to 3600000). Throws CTextError naming
// what is wrong.
SimBurst ParseSimBurst(const std::string& description);

// When each burst is due next, by the simulator's clock (microseconds).
// Bounded: a burst that fell behind by more than kMaxBurstCatchUp periods
// skips the ones it missed (counted) instead of sending them all at once.
class SimBurstSchedule {
public:
    static constexpr unsigned kMaxBurstCatchUp = 64;

    SimBurstSchedule() = default;
    // Starts every burst at startUs (its first message one period later).
    void Start(const std::vector<SimBurst>& bursts, int64_t startUs);
    // The indexes of the bursts due at nowUs, each as often as it is due
    // (at most kMaxBurstCatchUp times); their next times move on.
    std::vector<std::size_t> TakeDue(int64_t nowUs);
    // Moves the burst's next time to notBeforeUs when that is later (its
    // loop is busy until then).
    void Postpone(std::size_t index, int64_t notBeforeUs);
    // The earliest next time; -1 without bursts.
    int64_t NextDueUs() const;
    // The bursts skipped so far because they fell behind.
    uint64_t Skipped() const { return m_skipped; }

private:
    std::vector<int64_t> m_periodUs;
    std::vector<int64_t> m_nextUs;
    uint64_t m_skipped = 0;
};
