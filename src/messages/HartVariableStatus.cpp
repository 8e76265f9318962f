// Device variable status (Cmd 9 slots): process data quality in bits 7-6,
// limit status in bits 5-4, bit 3 more device variable status available.
// The tables hold the field values (quality and limits already shifted down).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Device Variable Status"; also the device variable
// status description of HART 7 device manuals.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kQuality[] = {
    {0, "bad"},
    {1, "poor accuracy"},
    {2, "manual/fixed"},
    {3, "good"},
};

constexpr HartNamedCode kLimits[] = {
    {0, "not limited"},
    {1, "low limited"},
    {2, "high limited"},
    {3, "constant"},
};

constexpr HartNamedCode kBits[] = {
    {0x08, "more device variable status available"},
};

} // namespace

const HartCodeTable kHartVariableQuality = MakeHartCodeTable(kQuality);
const HartCodeTable kHartVariableLimits = MakeHartCodeTable(kLimits);
const HartCodeTable kHartVariableStatusBits = MakeHartCodeTable(kBits);
