// Burst message trigger mode codes (Cmd 104 byte 1, Cmd 105 byte 22).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common
// Tables"), table "Burst Message Trigger Mode", as the Biffi ICON3000 HART
// module manual (MDE 254 Rev. 1, March 2021) reproduces it in its table 133.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "continuous"},
    {1, "window"},
    {2, "rising"},
    {3, "falling"},
    {4, "on change"},
};

} // namespace

const HartCodeTable kHartBurstTriggerModes = MakeHartCodeTable(kEntries);
