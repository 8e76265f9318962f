// Write protect codes (Cmd 15).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Write Protect Codes".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "not write protected"},
    {1, "write protected"},
    {250, "not used"},
    {251, "none"},
    {252, "unknown"},
    {253, "special"},
};

} // namespace

const HartCodeTable kHartWriteProtectCodes = MakeHartCodeTable(kEntries);
