// Transfer function codes (Cmd 15, 47).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Transfer Function Codes".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "linear"},
    {1, "square root"},
    {2, "square root third power"},
    {3, "square root fifth power"},
    {4, "special curve"},
    {5, "square"},
    {230, "discrete"},
    {231, "square root plus special curve"},
    {232, "square root third power plus special curve"},
    {233, "square root fifth power plus special curve"},
    {250, "not used"},
    {251, "none"},
    {252, "unknown"},
    {253, "special"},
};

} // namespace

const HartCodeTable kHartTransferFunctions = MakeHartCodeTable(kEntries);
