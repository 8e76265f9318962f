// Device variable classification codes (Cmd 8, 9, 54).
//
// Source: HART Communication Foundation, document HCF_SPEC-183 ("Common Tables") Revision 20.0 (3 March 2009), table "Device Variable Classification Codes"
// (0 and 64-90); 91, valve actuator, from the Biffi ICON3000 HART module
// manual (MDE 254 Rev. 1, March 2021), table 131 "Device Variable
// Classification Codes". Other codes stay their number. The expansion
// of unit codes 170-219 by classification is described in FieldComm Group's
// support note "How to use the unit code expansion tables".
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kEntries[] = {
    {0, "not classified"},   {64, "temperature"},    {65, "pressure"},        {66, "volumetric flow"},
    {67, "velocity"},         {68, "volume"},         {69, "length"},          {70, "time"},
    {71, "mass"},             {72, "mass flow"},      {73, "mass per volume"}, {74, "viscosity"},
    {75, "angular velocity"}, {76, "area"},           {77, "energy"},          {78, "force"},
    {79, "power"},            {80, "frequency"},      {81, "analytical"},      {82, "capacitance"},
    {83, "EMF"},              {84, "current"},        {85, "resistance"},      {86, "angle"},
    {87, "conductance"},      {88, "volume per volume"}, {89, "volume per mass"}, {90, "concentration"},
    {91, "valve actuator"},
};

} // namespace

const HartCodeTable kHartVariableClassifications = MakeHartCodeTable(kEntries);
