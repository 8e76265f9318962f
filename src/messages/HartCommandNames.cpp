// HART command names: the universal commands, the common-practice commands
// and the two commands of the gateway this program talks to.
//
// Sources: HART Communication Foundation, documents HCF_SPEC-127
// ("Universal Commands") and HCF_SPEC-151 ("Common Practice Commands") (the
// command lists of HART revision 7); the common-practice table of the
// Allen-Bradley FLEX I/O HART modules user manual, publication
// 1794-UM063A-EN-P, table C.6 "Common Practice Commands"; for 532 and 533
// the FieldComm Group's public HART-IP command list. The gateway
// commands are this program's gateway's own (device-specific numbers, named
// only in replies that come from the gateway).
#include "messages/HartCodeTable.h"

namespace {

constexpr HartNamedCode kUniversal[] = {
    {0, "Read Unique Identifier"},
    {1, "Read Primary Variable"},
    {2, "Read Loop Current And Percent Of Range"},
    {3, "Read Dynamic Variables And Loop Current"},
    {6, "Write Polling Address"},
    {7, "Read Loop Configuration"},
    {8, "Read Dynamic Variable Classifications"},
    {9, "Read Device Variables With Status"},
    {11, "Read Unique Identifier Associated With Tag"},
    {12, "Read Message"},
    {13, "Read Tag Descriptor Date"},
    {14, "Read Primary Variable Transducer Information"},
    {15, "Read Device Information"},
    {16, "Read Final Assembly Number"},
    {17, "Write Message"},
    {18, "Write Tag Descriptor Date"},
    {19, "Write Final Assembly Number"},
    {20, "Read Long Tag"},
    {21, "Read Unique Identifier Associated With Long Tag"},
    {22, "Write Long Tag"},
    {31, "Extended Command"},
    {38, "Reset Configuration Changed Flag"},
    {48, "Read Additional Device Status"},
};

constexpr HartNamedCode kCommonPractice[] = {
    {33, "Read Device Variables"},
    {34, "Write Primary Variable Damping Value"},
    {35, "Write Primary Variable Range Values"},
    {36, "Set Primary Variable Upper Range Value"},
    {37, "Set Primary Variable Lower Range Value"},
    {39, "EEPROM Control"},
    {40, "Enter/Exit Fixed Current Mode"},
    {41, "Perform Self Test"},
    {42, "Perform Device Reset"},
    {43, "Set Primary Variable Zero"},
    {44, "Write Primary Variable Units"},
    {45, "Trim Loop Current Zero"},
    {46, "Trim Loop Current Gain"},
    {47, "Write Primary Variable Transfer Function"},
    {49, "Write Primary Variable Transducer Serial Number"},
    {50, "Read Dynamic Variable Assignments"},
    {51, "Write Dynamic Variable Assignments"},
    {52, "Set Device Variable Zero"},
    {53, "Write Device Variable Units"},
    {54, "Read Device Variable Information"},
    {55, "Write Device Variable Damping Value"},
    {56, "Write Device Variable Transducer Serial Number"},
    {57, "Read Unit Tag Descriptor Date"},
    {58, "Write Unit Tag Descriptor Date"},
    {59, "Write Number Of Response Preambles"},
    {60, "Read Analog Channel And Percent Of Range"},
    {61, "Read Dynamic Variables And Primary Variable Analog Channel"},
    {62, "Read Analog Channels"},
    {63, "Read Analog Channel Information"},
    {64, "Write Analog Channel Additional Damping Value"},
    {65, "Write Analog Channel Range Values"},
    {66, "Enter/Exit Fixed Analog Channel Mode"},
    {67, "Trim Analog Channel Zero"},
    {68, "Trim Analog Channel Gain"},
    {69, "Write Analog Channel Transfer Function"},
    {70, "Read Analog Channel Endpoint Values"},
    {71, "Lock Device"},
    {72, "Squawk"},
    {73, "Find Device"},
    {74, "Read I/O System Capabilities"},
    {75, "Poll Sub-Device"},
    {76, "Read Lock Device State"},
    {77, "Send Command To Sub-Device"},
    {78, "Read Aggregated Commands"},
    {79, "Write Device Variable"},
    {80, "Read Device Variable Trim Points"},
    {81, "Read Device Variable Trim Guidelines"},
    {82, "Write Device Variable Trim Point"},
    {83, "Reset Device Variable Trim"},
    {84, "Read Sub-Device Identity Summary"},
    {85, "Read I/O Channel Statistics"},
    {86, "Read Sub-Device Statistics"},
    {87, "Write I/O System Master Mode"},
    {88, "Write I/O System Retry Count"},
    {89, "Set Real-Time Clock"},
    {90, "Read Real-Time Clock"},
    {91, "Read Trend Configuration"},
    {92, "Write Trend Configuration"},
    {93, "Read Trend"},
    {94, "Read I/O System Client-Side Communication Statistics"},
    {95, "Read Device Communications Statistics"},
    {96, "Read Synchronous Action"},
    {97, "Configure Synchronous Action"},
    {98, "Read Command Action"},
    {99, "Configure Command Action"},
    {101, "Read Sub-Device To Burst Message Map"},
    {102, "Map Sub-Device To Burst Message"},
    {103, "Write Burst Period"},
    {104, "Write Burst Trigger"},
    {105, "Read Burst Mode Configuration"},
    {106, "Flush Delayed Responses"},
    {107, "Write Burst Device Variables"},
    {108, "Write Burst Mode Command Number"},
    {109, "Burst Mode Control"},
    {512, "Read Country Code"},
    {513, "Write Country Code"},
    {532, "Read Client Subscription Summary"},
    {533, "Write Client Subscription Flags"},
    // The wireless gateway's network commands (HCF_SPEC-155, "Wireless
    // Command Specification").
    {814, "Read Device List Entries"},
    {832, "Read Network Device Identity"},
    {840, "Read Device Statistics"},
};

constexpr HartNamedCode kGateway[] = {
    {128, "Read Gateway Parameters"},
    {170, "Read Connected Device List"},
};

} // namespace

const HartCodeTable kHartUniversalCommands = MakeHartCodeTable(kUniversal);
const HartCodeTable kHartCommonPracticeCommands = MakeHartCodeTable(kCommonPractice);
const HartCodeTable kHartGatewayCommands = MakeHartCodeTable(kGateway);
