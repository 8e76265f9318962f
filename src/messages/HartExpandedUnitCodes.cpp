// Units codes of the expansion range (170-219), whose meaning depends on the
// device variable classification they go with; an entry's code is the
// classification times 256 plus the units code.
//
// Source: FieldComm Group support note "How to use the unit code expansion
// tables" (HART Communication Foundation, document HCF_SPEC-183 / FCG
// TS20183 "Common Tables", tables 2 and 21): units code 189 is the US liquid
// barrel per second, minute, hour and day with classifications 103, 104, 105
// and 106. The other pairs of the expansion tables have no public source here
// and stay "units N, expansion range".
#include "messages/HartCodeTable.h"

namespace {

constexpr unsigned Pair(unsigned classification, unsigned units) { return classification * 256 + units; }

constexpr HartNamedCode kEntries[] = {
    {Pair(103, 189), "US liquid bbl/s"},
    {Pair(104, 189), "US liquid bbl/min"},
    {Pair(105, 189), "US liquid bbl/h"},
    {Pair(106, 189), "US liquid bbl/d"},
};

} // namespace

const HartCodeTable kHartExpandedUnitCodes = MakeHartCodeTable(kEntries);
