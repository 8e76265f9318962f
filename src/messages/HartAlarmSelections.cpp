// Alarm selection codes: where the loop current goes on a failure (Cmd 15).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Alarm Selection Codes".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "high"},
    {1, "low"},
    {239, "hold last output value"},
    {250, "not used"},
    {251, "none"},
    {252, "unknown"},
    {253, "special"},
};

} // namespace

const HartCodeTable kHartAlarmSelections = MakeHartCodeTable(kEntries);
