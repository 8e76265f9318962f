// Command-specific response codes of the commands the decoder lays out.
//
// Sources: HART Communication Foundation, documents HCF_SPEC-127 ("Universal
// Commands") and HCF_SPEC-151 ("Common Practice Commands"), as device manuals
// reproduce each command's table: Flowserve MX/QX HART Field Unit user
// instructions (FCD LMENIM2340-00, 1/14), appendix E "Command Response Codes"
// (Cmd 1, 2, 3, 6, 9, 18, 38, 48, 53, 71, 103, 106-109); Biffi ICON3000 HART
// module manual (MDE 254 Rev. 1, March 2021), tables 91 (Cmd 103), the Cmd 104
// table ("Invalid Burst Message", "Invalid Burst Trigger Mode Selection
// Code") and 108 (Cmd 109, "Insufficient bandwidth"). A code these do not
// name for its command (Cmd 35's 9-14 among them) stays its number.
#include "messages/HartCommandResponseCodes.h"

namespace {

constexpr bool kWarning = true;
constexpr bool kError = false;

constexpr HartCommandResponseCode kEntries[] = {
    {1, 8, kWarning, "update failure"},
    {2, 8, kWarning, "update failure"},
    {3, 8, kWarning, "update failure"},
    {6, 12, kError, "invalid mode selection"},
    {9, 8, kWarning, "update failure"},
    {9, 14, kWarning, "dynamic variables returned for device variables"},
    {9, 30, kWarning, "command response truncated"},
    {18, 9, kError, "invalid date code detected"},
    {38, 9, kError, "configuration change counter mismatch"},
    {48, 8, kWarning, "update in progress"},
    {48, 14, kWarning, "status bytes mismatch"},
    {53, 11, kError, "invalid device variable code"},
    {53, 12, kError, "invalid units code"},
    {71, 10, kError, "invalid lock code"},
    {71, 11, kError, "cannot lock device"},
    {103, 8, kWarning, "update times adjusted"},
    {103, 9, kError, "invalid burst message"},
    {104, 9, kError, "invalid burst message"},
    {104, 13, kError, "invalid burst trigger mode selection code"},
    {106, 8, kWarning, "all but running delayed responses flushed"},
    {107, 8, kWarning, "burst condition conflict"},
    {107, 9, kError, "invalid burst message"},
    {108, 8, kWarning, "burst condition conflict"},
    {108, 9, kError, "invalid burst message"},
    {109, 8, kWarning, "update period increased"},
    {109, 9, kError, "insufficient bandwidth"},
};

} // namespace

const HartCommandResponseCode* FindHartCommandResponseCode(unsigned command, uint8_t code)
{
    for (const HartCommandResponseCode& entry : kEntries) {
        if (entry.command == command && entry.code == code) return &entry;
    }
    return nullptr;
}
