// The one reader of an identity reply: the layout of each HART revision read
// by the fields' roles, a payload cut anywhere, and what is no identity.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "messages/HartIdentity.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A HART 7 identity of expanded type E1F0, device ID ABCDEF, manufacturer
// 0x6001; the revision byte as given.
Bytes Identity(uint8_t revision)
{
    return {254, 0xE1, 0xF0, 5, revision, 1, 2, 0x08, 0x00, 0xAB, 0xCD, 0xEF,
            5, 4, 0, 1, 0, 0x60, 0x01, 0x00, 0x26, 1};
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes NotAnIdentity()
{
    Bytes bytes = Identity(7);
    bytes[0] = 253;
    return bytes;
}

} // namespace

TEST(HartIdentity, EveryRevisionsLayoutAndEveryCut)
{
    const HartLongAddress address{0x21, 0xF0, 0xAB, 0xCD, 0xEF};
    struct Case {
        const char* what;
        Bytes payload;
        std::optional<HartIdentity> identity;
    } cases[] = {
        // Up to HART 5 bytes 1 and 2 are the manufacturer and the device type;
        // the manufacturer's top bits are not part of the long address.
        {"HART 5", Cut(Identity(5), 12), HartIdentity{0xE1, 0xF0, 0xE1F0, 5, 0xABCDEF, address}},
        {"HART 5 with more bytes", Identity(5), HartIdentity{0xE1, 0xF0, 0xE1F0, 5, 0xABCDEF, address}},
        // Before HART 7 bytes 1 and 2 are still the manufacturer and the device
        // type (SOR 815DT Smart, form 1588: its HART 6 Cmd 11 table).
        {"HART 6", Cut(Identity(6), 17), HartIdentity{0xE1, 0xF0, 0xE1F0, 6, 0xABCDEF, address}},
        {"HART 7", Identity(7), HartIdentity{0x6001, 0xE1F0, 0xE1F0, 7, 0xABCDEF, address}},
        {"a revision above 7 reads as HART 7", Identity(9), HartIdentity{0x6001, 0xE1F0, 0xE1F0, 9, 0xABCDEF, address}},
        {"HART 7 without its manufacturer", Cut(Identity(7), 18),
         HartIdentity{std::nullopt, 0xE1F0, 0xE1F0, 7, 0xABCDEF, address}},
        {"cut inside the device ID", Cut(Identity(7), 11),
         HartIdentity{std::nullopt, 0xE1F0, 0xE1F0, 7, std::nullopt, std::nullopt}},
        {"cut before the revision: read as HART 5", Cut(Identity(7), 4),
         HartIdentity{0xE1, 0xF0, 0xE1F0, std::nullopt, std::nullopt, std::nullopt}},
        {"cut inside the expanded type", Cut(Identity(7), 2),
         HartIdentity{0xE1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"nothing", Bytes{}, HartIdentity{}},
        {"byte 0 not 254", NotAnIdentity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadHartIdentity(c.payload.data(), c.payload.size()), c.identity);
    }
}
