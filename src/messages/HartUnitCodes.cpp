// Engineering unit codes of HART replies, with the names engineers write.
//
// Source: HART Communication Foundation, document HCF_SPEC-183
// ("Common Tables") Revision 20.0 (3 March 2009), table "Engineering Unit Codes";
// individual codes checked against the unit lists that field-device manuals
// publish (for example the flow and power unit codes of the 2flow MAG-11
// series manual: 19 m3/h, 24 l/s, 28 m3/s, 127 kW, 131 m3/min, 138 l/h,
// 140 Mcal/h, 141 MJ/h). Codes 170-219 are the expansion range whose meaning
// depends on the device variable classification, 240-249 the range the table
// leaves to manufacturers; both are told as ranges by the decoder, not named
// here.
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kUnits[] = {
    {1, "inH2O@68F"},   {2, "inHg@0C"},     {3, "ftH2O@68F"},   {4, "mmH2O@68F"},  {5, "mmHg@0C"},
    {6, "psi"},         {7, "bar"},         {8, "mbar"},        {9, "g/cm2"},      {10, "kg/cm2"},
    {11, "Pa"},         {12, "kPa"},        {13, "torr"},       {14, "atm"},       {15, "ft3/min"},
    {16, "gal/min"},    {17, "l/min"},      {18, "ImpGal/min"}, {19, "m3/h"},      {20, "ft/s"},
    {21, "m/s"},        {22, "gal/s"},      {23, "Mgal/d"},     {24, "l/s"},       {25, "Ml/d"},
    {26, "ft3/s"},      {27, "ft3/d"},      {28, "m3/s"},       {29, "m3/d"},      {30, "ImpGal/h"},
    {31, "ImpGal/d"},   {32, "degC"},       {33, "degF"},       {34, "degR"},      {35, "K"},
    {36, "mV"},         {37, "ohm"},        {38, "Hz"},         {39, "mA"},        {40, "gal"},
    {41, "l"},          {42, "ImpGal"},     {43, "m3"},         {44, "ft"},        {45, "m"},
    {46, "bbl"},        {47, "in"},         {48, "cm"},         {49, "mm"},        {50, "min"},
    {51, "s"},          {52, "h"},          {53, "d"},          {54, "cSt"},       {55, "cP"},
    {56, "uS"},         {57, "%"},          {58, "V"},          {59, "pH"},        {60, "g"},
    {61, "kg"},         {62, "t"},          {63, "lb"},         {64, "STon"},      {65, "LTon"},
    {66, "mS/cm"},      {67, "uS/cm"},      {68, "N"},          {69, "N m"},       {70, "g/s"},
    {71, "g/min"},      {72, "g/h"},        {73, "kg/s"},       {74, "kg/min"},    {75, "kg/h"},
    {76, "kg/d"},       {77, "t/min"},      {78, "t/h"},        {79, "t/d"},       {80, "lb/s"},
    {81, "lb/min"},     {82, "lb/h"},       {83, "lb/d"},       {84, "STon/min"},  {85, "STon/h"},
    {86, "STon/d"},     {87, "LTon/h"},     {88, "LTon/d"},     {89, "Dtherm"},    {90, "SGU"},
    {91, "g/cm3"},      {92, "kg/m3"},      {93, "lb/gal"},     {94, "lb/ft3"},    {95, "g/ml"},
    {96, "kg/l"},       {97, "g/l"},        {98, "lb/in3"},     {99, "STon/yd3"},  {100, "degTwad"},
    {101, "degBrix"},   {102, "degBaum hv"}, {103, "degBaum lt"}, {104, "degAPI"}, {105, "% sol/wt"},
    {106, "% sol/vol"}, {107, "degBall"},   {108, "proof/vol"}, {109, "proof/mass"}, {110, "bush"},
    {111, "yd3"},       {112, "ft3"},       {113, "in3"},       {114, "in/s"},     {115, "in/min"},
    {116, "ft/min"},    {117, "deg/s"},     {118, "rev/s"},     {119, "rpm"},      {120, "m/h"},
    {121, "Nm3/h"},     {122, "Nl/h"},      {123, "SCFM"},      {124, "bbl liq"},  {125, "oz"},
    {126, "ft lbf"},    {127, "kW"},        {128, "kWh"},       {129, "hp"},       {130, "ft3/h"},
    {131, "m3/min"},    {132, "bbl/s"},     {133, "bbl/min"},   {134, "bbl/h"},    {135, "bbl/d"},
    {136, "gal/h"},     {137, "ImpGal/s"},  {138, "l/h"},       {139, "ppm"},      {140, "Mcal/h"},
    {141, "MJ/h"},      {142, "Btu/h"},     {143, "deg"},       {144, "rad"},      {145, "inH2O@60F"},
    {146, "ug/l"},      {147, "ug/m3"},     {148, "% consistency"}, {149, "vol%"}, {150, "% steam qual"},
    {151, "ft in16"},   {152, "ft3/lb"},    {153, "pF"},        {154, "ml/l"},     {155, "ul/l"},
    {156, "dB"},        {160, "% plato"},   {161, "% LEL"},     {162, "Mcal"},     {163, "kohm"},
    {164, "MJ"},        {165, "Btu"},       {166, "Nm3"},       {167, "Nl"},       {168, "SCF"},
    {169, "ppb"},       {235, "gal/d"},     {236, "hl"},        {237, "MPa"},      {238, "inH2O@4C"},
    {239, "mmH2O@4C"},  {250, "not used"},  {251, "none"},      {252, "unknown"},  {253, "special"},
};

} // namespace

const HartCodeTable kHartUnitCodes = MakeHartCodeTable(kUnits);
