#pragma once

#include <cstddef>
#include <cstdint>

// The time HART frames take on a device loop, for the simulator's
// --loop-timing. Facts of the FSK physical layer and the data link layer
// (HART Communication Foundation, documents HCF_SPEC-54, "FSK Physical
// Layer", and HCF_SPEC-81, "Data Link Layer"): 1200 bit/s,
// one character is a start bit, 8 data bits, an odd parity bit and a stop bit,
// and a device that has not begun its reply within the slave time-out of 28
// character times is not there.
constexpr unsigned kLoopBitsPerSecond = 1200;
constexpr unsigned kLoopBitsPerCharacter = 11;
constexpr unsigned kSlaveTimeOutCharacters = 28;
// The preambles the simulated devices ask for (Cmd 0 byte 3: master to
// device) and send (Cmd 0 byte 12: device to master). A request carrying
// fewer goes on the loop with these.
constexpr unsigned kSimRequestPreambles = 5;
constexpr unsigned kSimReplyPreambles = 5;

// A device's time from the end of a request to the start of its reply, when
// none is given.
constexpr int kSimDefaultTurnaroundMs = 20;

// One transaction on a device loop: what goes out and what comes back, in
// characters with their preambles.
struct SimLoopExchange {
    unsigned channel = 0;            // the loop it travels on
    unsigned requestCharacters = 0;
    unsigned replyCharacters = 0;    // 0: no one answers (the slave time-out runs out)
};

// Milliseconds the characters take on the loop, rounded up.
int64_t LoopCharactersMs(unsigned characters);

// Milliseconds a transaction holds its loop: the request, then the device's
// turnaround and its reply, or the slave time-out when no one answers.
int64_t SimLoopExchangeMs(const SimLoopExchange& exchange, int turnaroundMs);
