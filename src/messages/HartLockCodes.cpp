// Lock codes (Cmd 71) and the lock status bits (Cmd 76).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common
// Tables"), tables "Lock Device Codes" and "Lock Device Status", as the
// Flowserve MX/QX HART Field Unit user instructions (FCD LMENIM2340-00, 1/14,
// appendix tables "Lock Code" and "Lock Status") reproduce them. The lock
// status bit 0x04 clear on a locked device means a secondary master locked it.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kLockCodes[] = {
    {0, "unlocked"},
    {1, "lock temporary"},
    {2, "lock permanent"},
    {3, "lock all"},
};

constexpr HartNamedCode kLockStatusBits[] = {
    {0x01, "device locked"},
    {0x02, "lock is permanent"},
    {0x04, "locked by primary master"},
    {0x08, "configuration locked for all masters"},
    {0x10, "locked by gateway"},
};

} // namespace

const HartCodeTable kHartLockCodes = MakeHartCodeTable(kLockCodes);
const HartCodeTable kHartLockStatusBits = MakeHartCodeTable(kLockStatusBits);
