// Real-time clock flags (Cmd 90 byte 14).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common
// Tables"), table "Real-Time Clock Flags", as the Flowserve MX/QX HART Field
// Unit user instructions (FCD LMENIM2340-00, 1/14, appendix table "RTC Flags")
// reproduce it.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0x01, "non-volatile clock"},
    {0x02, "clock uninitialized"},
};

} // namespace

const HartCodeTable kHartClockFlags = MakeHartCodeTable(kEntries);
