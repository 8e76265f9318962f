// Extended device status bits (Cmd 0 byte 16, Cmd 9 byte 0, Cmd 48 byte 6).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Extended Device Status Codes"; the same bits are
// printed in the Flowserve MX/QX HART Field Unit user manual (FCD
// LMENIM2340-00), appendix C, "Extended Field Device Status".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0x01, "maintenance required"},
    {0x02, "device variable alert"},
    {0x04, "critical power failure"},
    {0x08, "failure"},
    {0x10, "out of specification"},
    {0x20, "function check"},
};

} // namespace

const HartCodeTable kHartExtendedDeviceStatus = MakeHartCodeTable(kEntries);
