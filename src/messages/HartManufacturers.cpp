// Manufacturer identification codes. Before HART 7 a device sends the code in
// one byte (Cmd 0 byte 1); HART 7 sends it in two (Cmd 0 bytes 17-18), and the
// one-byte codes keep their values there (Siemens is 0x2A in the one and
// 0x002A in the other).
//
// Source: HART Communication Foundation, document HCF_SPEC-183
// ("Common Tables") Revision 20.0 (3 March 2009), table "Manufacturer
// Identification Codes"; entries checked against device manuals that print
// their own code: Endress+Hauser 17 (Proline Promag 53 operating manual,
// Cmd 11), Rosemount 0x26 (Rockwell Automation 1770-HT smart transmitter
// interface manual, worked example of a long frame address), Siemens 0x002A
// (SITRANS F US clamp-on communications protocol manual, Cmd 21), Fluid
// Components International 166 (ST80 flow meter manual, Cmd 11).
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kManufacturers[] = {
    {1, "Acromag"},
    {2, "Allen-Bradley"},
    {3, "Ametek"},
    {4, "Analog Devices"},
    {5, "Elsag Bailey"},
    {6, "Beckman"},
    {7, "Bell Microsensor"},
    {8, "Bourns"},
    {9, "Bristol Babcock"},
    {10, "Brooks Instrument"},
    {11, "Chessell"},
    {12, "Combustion Engineering"},
    {13, "Daniel Industries"},
    {14, "Delta"},
    {15, "Dieterich Standard"},
    {16, "Dohrmann"},
    {17, "Endress+Hauser"},
    {19, "Fisher Controls"},
    {20, "Foxboro"},
    {21, "Fuji"},
    {23, "Honeywell"},
    {24, "ITT Barton"},
    {26, "ABB"},
    {27, "Leeds & Northrup"},
    {28, "Leslie"},
    {29, "M-System"},
    {30, "Measurex"},
    {31, "Micro Motion"},
    {32, "Moore Industries"},
    {34, "Ohkura Electric"},
    {35, "Paine"},
    {36, "Rochester Instrument Systems"},
    {37, "Ronan"},
    {38, "Rosemount"},
    {39, "Peek Measurement"},
    {40, "Schlumberger"},
    {41, "Sensall"},
    {42, "Siemens"},
    {43, "Weed"},
    {44, "Toshiba"},
    {45, "Transmation"},
    {46, "Rosemount Analytic"},
    {49, "Varec"},
    {50, "Viatran"},
    {52, "Westinghouse"},
    {53, "Xomox"},
    {54, "Yamatake"},
    {55, "Yokogawa"},
    {56, "Nuovo Pignone"},
    {57, "Promac"},
    {58, "Exac"},
    {59, "Mobrey"},
    {60, "Arcom Control Systems"},
    {61, "Princo"},
    {62, "Smar"},
    {63, "Foxboro Eckardt"},
    {64, "Measurement Technology"},
    {65, "Applied System Technologies"},
    {66, "Samson"},
    {67, "Sparling Instruments"},
    {68, "Fireye"},
    {69, "Krohne"},
    {70, "Betz"},
    {71, "Druck"},
    {72, "SOR"},
    {73, "Elcon Instruments"},
    {74, "EMCO"},
    {75, "Termiflex"},
    {76, "VAF Instruments"},
    {77, "Westlock Controls"},
    {78, "Drexelbrook"},
    {79, "Saab Tank Control"},
    {80, "K-TEK"},
    {82, "Draeger"},
    {83, "Raytek"},
    {85, "BTG"},
    {86, "Magnetrol"},
    {88, "Milltronics"},
    {90, "Anderson Instrument"},
    {91, "INOR"},
    {92, "Robertshaw"},
    {93, "Pepperl+Fuchs"},
    {94, "Accutech"},
    {166, "Fluid Components International"},
};

} // namespace

const HartCodeTable kHartManufacturers = MakeHartCodeTable(kManufacturers);
