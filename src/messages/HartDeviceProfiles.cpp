// Device profile codes (HART 7 Cmd 0 byte 21).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Device Profile Codes"; code 1 as the SITRANS F US and
// ST80 manuals print it ("Process Automation Device").
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {1, "process automation device"},
    {2, "discrete device"},
    {3, "hybrid process automation and discrete device"},
    {4, "I/O system"},
    {129, "WirelessHART process automation device"},
    {130, "WirelessHART discrete device"},
    {131, "WirelessHART hybrid device"},
    {132, "WirelessHART gateway"},
    {140, "WirelessHART access point"},
    {141, "WirelessHART process adapter"},
    {142, "WirelessHART discrete adapter"},
};

} // namespace

const HartCodeTable kHartDeviceProfiles = MakeHartCodeTable(kEntries);
