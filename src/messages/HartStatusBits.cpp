// The two status bytes of a reply: the communication error bits of the first
// byte (when its bit 7 is set) and the field device status bits of the second.
//
// Sources: Allen-Bradley FLEX I/O HART modules user manual, publication
// 1794-UM063A-EN-P (March 2006), appendix C, "Response Code" and table C.3
// "HART Protocol - Communication Error Code"; the device status bits as the
// Control Microsystems IEC 61131 user and reference manual (April 2008)
// lists them.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kCommunicationErrors[] = {
    {0x40, "vertical parity error"},
    {0x20, "overrun error"},
    {0x10, "framing error"},
    {0x08, "longitudinal parity (checksum) error"},
    {0x02, "buffer overflow"},
};

constexpr HartNamedCode kDeviceStatus[] = {
    {0x80, "field device malfunction"},
    {0x40, "configuration changed"},
    {0x20, "cold start"},
    {0x10, "more status available"},
    {0x08, "loop current fixed"},
    {0x04, "loop current saturated"},
    {0x02, "non-primary variable out of limits"},
    {0x01, "primary variable out of limits"},
};

} // namespace

const HartCodeTable kHartCommunicationErrors = MakeHartCodeTable(kCommunicationErrors);
const HartCodeTable kHartDeviceStatusBits = MakeHartCodeTable(kDeviceStatus);
