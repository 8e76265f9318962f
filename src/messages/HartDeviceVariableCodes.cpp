// Device variable codes with a meaning of their own (Cmd 9, 33, 50, 53, 54):
// the codes below 243 are the device's own variables and are shown as numbers.
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Device Variable Codes".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {243, "battery life"},
    {244, "percent range"},
    {245, "loop current"},
    {246, "PV"},
    {247, "SV"},
    {248, "TV"},
    {249, "QV"},
    {250, "not used"},
};

} // namespace

const HartCodeTable kHartDeviceVariableCodes = MakeHartCodeTable(kEntries);
