// Analog channel flags (Cmd 15 byte 17, from HART 7).
//
// Sources: Biffi ICON3000 HART module manual (MDE 254 Rev. 1, March 2021),
// table 132 "Analog Channel Flags" (0x01: the channel is an analog input of
// the field device, an ADC is connected to it); the byte's place in Cmd 15
// from the SITRANS F US clamp-on communications protocol manual
// (A5E34981613-AC, 11/2015), table 4-14, "PV Analog Value Flags", byte 17.
// The other bits are undefined there and are shown by their value.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0x01, "analog input channel"},
};

} // namespace

const HartCodeTable kHartAnalogChannelFlags = MakeHartCodeTable(kEntries);
