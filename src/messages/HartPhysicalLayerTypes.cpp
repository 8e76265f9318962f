// Physical layer types (delimiter bits 4-3).
//
// Source: HART Communication Foundation, document HCF_SPEC-081 ("Data Link
// Layer"), the delimiter's physical layer type, as the
// packet-structure description of the HART protocol (Wikipedia, "Highway
// Addressable Remote Transducer Protocol": "0=Asynchronous, 1=Synchronous")
// and the HART message board (romilly.co.uk, "Bits 4 and 3 indicate the
// Physical Layer Type (0 for normal FSK HART)") give it. Texas Instruments'
// application note SLAAEH0 (November 2023) says 11b for a synchronous C8PSK
// frame instead; as the sources differ on 2 and 3, those stay numbers.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "asynchronous"},
    {1, "synchronous"},
};

} // namespace

const HartCodeTable kHartPhysicalLayerTypes = MakeHartCodeTable(kEntries);
