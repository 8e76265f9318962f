#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"

// The simulator program's command line and device file. Pure apart from the
// file reader handed in; every refusal throws CTextError with a text naming
// the option and the value.

struct SimOptions {
    GatewaySimConfig config;
    bool help = false;
    bool version = false;
};

// Gives the content of a text file; throws CTextError when it cannot be read.
using SimFileReader = std::function<std::string(const std::string& path)>;

// The options of the command line (without the program name). Without
// --device and --devices-file the device list is the default one
// (DefaultSimDevices); devices of both options are listed in their order.
SimOptions ParseSimOptions(const std::vector<std::string>& arguments, const SimFileReader& readFile);

// "TYPE:ID:REV:TAG": type and ID in hexadecimal (0x optional), the HART
// revision in decimal, the tag the rest (it may be empty).
SimDevice ParseSimDevice(const std::string& description);

// A device file: one device per line, "type id revision tag" separated by
// blanks (type and ID hexadecimal, the tag the rest of the line, possibly
// empty); blank lines and lines starting with '#' are skipped. A bad line
// throws with its line number.
std::vector<SimDevice> ParseSimDeviceList(const std::string& text);

// "NAME[=VALUE][@dev=ID][,cmd=N]", for example "no-reply", "delay=200",
// "wrong-version@dev=0x000003", "response-code=5@dev=0x000002,cmd=13".
SimFaultRule ParseSimFault(const std::string& description);

// The devices behind the gateway when none is given.
std::vector<SimDevice> DefaultSimDevices();

// The --help text.
std::string SimUsage();

// Reads a whole file; throws CTextError with its name when it cannot.
std::string ReadSimTextFile(const std::string& path);
