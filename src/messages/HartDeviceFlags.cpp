// Field device flags (Cmd 0, 11, 21 byte 8), one bit each.
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common
// Tables"), table "Flag Assignments", as the Biffi ICON3000 HART module manual
// (MDE 254 Rev. 1, March 2021) reproduces it in its table 127; bits 0x10 and
// 0x20 are undefined there and stay numbers.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0x01, "multi-sensor field device"},
    {0x02, "EEPROM control"},
    {0x04, "protocol bridge device"},
    {0x08, "IEEE 802.15.4 DSSS O-QPSK modulation"},
    {0x40, "C8PSK capable"},
    {0x80, "C8PSK in multi-drop only"},
};

} // namespace

const HartCodeTable kHartDeviceFlags = MakeHartCodeTable(kEntries);
