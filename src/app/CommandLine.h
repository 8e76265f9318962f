#pragma once

#include <string>
#include <vector>

// What the command line asks for in console mode.
struct CCommandLineInfo {
    // A request-command file was named: the run plays it.
    bool m_bOpenFile = false;
    // The file name, as given.
    std::string m_strFileName;
};

// Reads the arguments after the program's name. An argument that begins
// with "-" is an option and is ignored ("-f" has no meaning of its own); the
// first other argument that is not empty names the file. Never fails: without
// a file name m_bOpenFile stays false.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);
