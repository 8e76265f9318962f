// Response codes that mean the same in every command. The other codes of
// 1-127 have a meaning per command and are shown as command-specific.
//
// Sources: HART Communication Foundation, document HCF_SPEC-307
// ("Command Response Codes"), table of single-definition codes; codes 0,
// 2, 5, 6, 7 with the meaning "All" commands give them in the Rockwell
// Automation 1770-KFD smart transmitter toolkit manual, appendix B; 16, 32
// and 64 in the ProSoft ProLinx HART master driver manual, "Error/Status
// Data".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "success"},
    {2, "invalid selection"},
    {3, "passed parameter too large"},
    {4, "passed parameter too small"},
    {5, "too few data bytes received"},
    {6, "device-specific command error"},
    {7, "in write protect mode"},
    {16, "access restricted"},
    {17, "invalid device variable index"},
    {18, "invalid units code"},
    {19, "device variable index not allowed"},
    {20, "invalid extended command number"},
    {32, "busy"},
    {33, "delayed response initiated"},
    {34, "delayed response running"},
    {35, "delayed response dead"},
    {36, "delayed response conflict"},
    {64, "command not implemented"},
};

} // namespace

const HartCodeTable kHartResponseCodes = MakeHartCodeTable(kEntries);
