// The standardized status bytes 0-3 of Cmd 48 (payload bytes 8, 9, 11, 12).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), tables "Standardized Status 0" to "Standardized Status 3";
// the byte positions as the Biffi ICON3000 manual (MDE 254) lists the Cmd 48
// response data bytes.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kStatus0[] = {
    {0x01, "simulation active"},
    {0x02, "non-volatile memory defect"},
    {0x04, "volatile memory defect"},
    {0x08, "watchdog reset executed"},
    {0x10, "voltage conditions out of range"},
    {0x20, "environmental conditions out of range"},
    {0x40, "electronic defect"},
    {0x80, "device configuration locked"},
};

constexpr HartNamedCode kStatus1[] = {
    {0x01, "status simulation active"},
    {0x02, "discrete variable simulation active"},
    {0x04, "event notification overflow"},
    {0x08, "battery or power supply needs maintenance"},
};

constexpr HartNamedCode kStatus2[] = {
    {0x01, "sub-device list changed"},
    {0x02, "duplicate master detected"},
    {0x04, "sub-device mismatch"},
    {0x08, "sub-devices with duplicate IDs found"},
    {0x10, "stale data notice"},
};

constexpr HartNamedCode kStatus3[] = {
    {0x01, "capacity denied"},
    {0x04, "bandwidth allocation pending"},
    {0x08, "block transfer pending"},
    {0x10, "radio failure"},
};

} // namespace

const HartCodeTable kHartStandardizedStatus0 = MakeHartCodeTable(kStatus0);
const HartCodeTable kHartStandardizedStatus1 = MakeHartCodeTable(kStatus1);
const HartCodeTable kHartStandardizedStatus2 = MakeHartCodeTable(kStatus2);
const HartCodeTable kHartStandardizedStatus3 = MakeHartCodeTable(kStatus3);
