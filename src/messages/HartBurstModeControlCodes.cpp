// Burst mode control codes (Cmd 105 byte 0, Cmd 109 byte 0).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common
// Tables"), table "Burst Mode Control Codes", as the Biffi ICON3000 HART module
// manual (MDE 254 Rev. 1, March 2021) reproduces it in its table 125; before
// HART 7 a device knows 0 and 1 only (ProSoft ProLinx HART master driver
// manual, Cmd 109: "1 = ON, 0 = Off"), and 1 keeps its meaning.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "off"},
    {1, "enable burst on the token-passing data link layer only"},
    {2, "enable burst on the TDMA data link layer only"},
    {3, "enable burst on the TDMA and token-passing data link layers"},
};

} // namespace

const HartCodeTable kHartBurstModeControlCodes = MakeHartCodeTable(kEntries);
