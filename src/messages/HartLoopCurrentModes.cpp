// Loop current mode codes (Cmd 6, 7): whether the loop current follows the
// primary variable.
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Loop Current Modes".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "loop current disabled"},
    {1, "loop current enabled"},
};

} // namespace

const HartCodeTable kHartLoopCurrentModes = MakeHartCodeTable(kEntries);
