#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facts/ExchangeTally.h"
#include "facts/ReplyFacts.h"

// What is known of one device: the gateway or a device behind it. Filled in
// as replies from it arrive; a part stays empty until a reply told it.
struct DeviceRecord {
    // Its number in the store, given in the order devices became known; it
    // stays when the gateway moves to the front.
    std::size_t id = 0;
    // The long address; none for a device heard only at a polling address
    // (short frames) whose identity has not been seen.
    std::optional<HartLongAddress> longAddress;
    std::optional<uint8_t> pollingAddress; // when it answered a short frame
    bool isGateway = false;
    std::optional<std::string> tag;        // Cmd 13 (or 18)
    std::optional<std::string> longTag;    // Cmd 20 (or 22), Latin-1 as received
    std::optional<unsigned> manufacturer;  // code; HartManufacturerName names it
    std::optional<unsigned> deviceType;    // the expanded device type, of every revision
    std::optional<uint32_t> deviceId;
    std::optional<unsigned> hartRevision;
    std::optional<unsigned> deviceRevision;
    std::optional<unsigned> softwareRevision;
    std::optional<std::string> descriptor; // Cmd 13
    std::optional<std::string> date;       // Cmd 13, "2026-05-04"
    std::optional<uint32_t> finalAssemblyNumber;        // Cmd 16 (or 19)
    std::optional<unsigned> configurationChangeCounter; // Cmd 0 from HART 6, Cmd 38
    // The I/O card and channel of a sub-device of an I/O system (Cmd 84).
    std::optional<unsigned> ioCard;
    std::optional<unsigned> ioChannel;
    // When each part was last read (arrival, ms since the epoch; 0: never):
    // the identity, the tag (with descriptor and date), the long tag, the
    // final assembly number, the configuration change counter.
    int64_t identityRead = 0;
    int64_t tagRead = 0;
    int64_t longTagRead = 0;
    int64_t finalAssemblyNumberRead = 0;
    int64_t configurationChangeCounterRead = 0;
    std::optional<uint8_t> deviceStatus;   // of its last reply
    // Its last extended device status (Cmd 0, 9 or 48) and Cmd 48 status
    // bytes: with the device status, what its health is made of (HealthOf).
    std::optional<uint8_t> extendedDeviceStatus;
    std::vector<uint8_t> additionalStatus;
    int64_t lastHeard = 0;                 // arrival of its last reply (ms since the epoch)
    // Its replies whose check byte was wrong (nothing of them was taken).
    std::size_t wrongCheckBytes = 0;
    // Its published messages (bursts), and when the last one arrived (ms
    // since the epoch; 0: none).
    std::size_t published = 0;
    int64_t lastPublished = 0;
    // Its exchanges, while the stream keeps their tallies
    // (CFactStream::KeepExchangeTallies).
    ExchangeTally exchanges;
    // The latest value of each variable, one per command and variable, in
    // the order first seen.
    std::vector<ProcessValue> latest;

    // The latest PV (Cmd 1 or 3, whichever came last); null before one came.
    const ProcessValue* LatestPrimaryValue() const;
};

// The name a row or a series shows for the device: its tag when known (the
// long tag, else the packed tag, trailing blanks cut; as received, Latin-1),
// else the long address in hex, else "polling address N".
std::string DeviceDisplayName(const DeviceRecord& device);

// The manufacturer's name from the decoder's table; empty without one.
std::string HartManufacturerName(unsigned code);
// The name, or for a code the table does not hold its number ("0x6001").
std::string HartManufacturerText(unsigned code);

// The device status byte in short words, e.g. "more status available,
// configuration changed"; "ok" when no bit is set.
std::string DeviceStatusWords(uint8_t status);
