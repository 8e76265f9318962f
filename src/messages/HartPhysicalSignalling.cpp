// Physical signalling codes (low three bits of Cmd 0 byte 7).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Physical Signaling Codes"; code 0 as the Fluid
// Components International ST80 manual prints it for Cmd 11
// ("00 = Bell 202 Current (4-20 mA)").
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "Bell 202 current"},
    {1, "Bell 202 voltage"},
    {2, "RS-485"},
    {3, "RS-232"},
    {4, "IEEE 802.15.4 2.4 GHz"},
    {6, "special"},
};

} // namespace

const HartCodeTable kHartPhysicalSignalling = MakeHartCodeTable(kEntries);
