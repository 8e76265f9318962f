// Command-specific response codes of the commands the decoder lays out.
//
// Sources: HART Communication Foundation, documents HCF_SPEC-127 ("Universal
// Commands") and HCF_SPEC-151 ("Common Practice Commands"), as device manuals
// reproduce each command's table: Flowserve MX/QX HART Field Unit user
// instructions (FCD LMENIM2340-00, 1/14), appendix E "Command Response Codes"
// (Cmd 1, 2, 3, 6, 9, 18, 38, 48, 53, 71, 103, 106-109); Biffi ICON3000 HART
// module manual (MDE 254 Rev. 1, March 2021), tables 91 (Cmd 103), the Cmd 104
// table ("Invalid Burst Message", "Invalid Burst Trigger Mode Selection
// Code") and 108 (Cmd 109, "Insufficient bandwidth"). Cmd 6's 2, "Invalid
// Poll Address Selection" in Biffi ICON3000 table 21 and Flowserve appendix
// E, is the single-definition "invalid selection" (HartResponseCodes.cpp),
// which comes first.
//
// The write, range and trim commands (Cmd 35, 36, 37, 40, 43, 45, 46): ABB
// Endura AZ30 operating instruction COI/AZ30E-EN Rev. D, table 8.4 (codes
// 9-14 of the range values); Yokogawa EJX115A user's manual IM
// 01C25T01-06EN, table 4.6 (the same, "applied process too high/low", "new
// lower range value pushed upper range value over upper sensor limit", "not
// in fixed current mode", "in multidrop mode"); ProSoft ProLinx-HART driver
// manual (13 October 2011), "Command Specific Errors", which lists every
// reading of each code (9: applied process too high, lower range value too
// high, not in fixed current mode; 10: applied process too low, lower range
// value too low; 11: in multidrop mode, upper range value too high; 14:
// pushed upper range value over limit, span too small) and so which command
// takes which; Flowserve appendix E, Cmd 65 (the range values of an analog
// channel, the same codes), for warning or error: 8 and 14 are warnings.
// Where the sources word a code apart, both readings are kept: Cmd 45 and
// 46's 9 is "not in proper current mode" in the Rockwell Automation 1758
// DataSite software user manual (1758-UM002D-EN-P, the response code
// table) and "not in fixed current mode" in Yokogawa's and ProSoft's. A code
// these do not name for its command stays its number.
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
    {35, 8, kWarning, "set to nearest possible value (upper or lower range pushed)"},
    {35, 9, kError, "lower range value too high"},
    {35, 10, kError, "lower range value too low"},
    {35, 11, kError, "upper range value too high"},
    {35, 12, kError, "upper range value too low"},
    {35, 13, kError, "upper and lower range values out of limits"},
    {35, 14, kWarning, "span too small (device accuracy may be impaired)"},
    {36, 9, kError, "applied process too high"},
    {36, 10, kError, "applied process too low"},
    {36, 14, kWarning, "span too small (device accuracy may be impaired)"},
    {37, 9, kError, "applied process too high"},
    {37, 10, kError, "applied process too low"},
    {37, 14, kWarning, "new lower range value pushed upper range value over upper sensor limit"},
    {38, 9, kError, "configuration change counter mismatch"},
    {40, 11, kError, "in multidrop mode"},
    {43, 9, kError, "applied process too high"},
    {43, 10, kError, "applied process too low"},
    {45, 9, kError, "not in proper current mode (also read: not in fixed current mode)"},
    {45, 11, kError, "in multidrop mode"},
    {46, 9, kError, "not in proper current mode (also read: not in fixed current mode)"},
    {46, 11, kError, "in multidrop mode"},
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
