#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/GatewayTransport.h"

// What the command line asks for in console mode.
struct CCommandLineInfo {
    // A request-command file was named: the run plays it.
    bool m_bOpenFile = false;
    // The file name, as given.
    std::string m_strFileName;

    // --help or -h: print the help text and end.
    bool m_bShowHelp = false;
    // --version: print the program's name and version and end.
    bool m_bShowVersion = false;
    // --decode: explain every HART response, and every error given as a
    // number or an internal name, in one more line.
    bool m_bDecodeResponses = false;
    // --capture FILE: the capture file of the run's datagrams; empty: none.
    std::string m_strCaptureFileName;
    // --csv FILE: the CSV recording of the run's process values; empty: none.
    std::string m_strCsvFileName;
    // --passes N: how many loop passes a looping file runs; none: until Q.
    std::optional<int> m_nPasses;
    // --max-file-size SIZE: the most bytes a request file may hold (a count
    // of bytes, or of KiB, MiB or GiB with K, M or G after it); none: the
    // runner's default.
    std::optional<uint64_t> m_nMaxFileSize;
    // --transport udp|tcp|tls|dtls: what carries every GWIPADDR line's
    // session; udp when not given.
    GatewayTransport m_transport = GatewayTransport::Udp;
    // --psk-identity ID and --psk-file FILE (the key as hex, in a file only
    // its owner can read): the pre-shared key of TLS and DTLS.
    std::string m_strPskIdentity;
    std::string m_strPskFile;
    // --cert FILE, --key FILE: our certificate and its key; --ca-file FILE:
    // the CAs a gateway's certificate is checked against (else the system's).
    std::string m_strCertFile;
    std::string m_strKeyFile;
    std::string m_strCaFile;

    // Why the command line is wrong (an option of ours without its value, or
    // with a value it cannot take); empty when it is not.
    std::string m_strError;
};

// Reads the arguments after the program's name, from left to right.
//
// The options of our own: --help (or -h) and --version (which end the
// reading), --decode, --capture FILE, --csv FILE, --passes N and
// --max-file-size SIZE, --transport NAME, --psk-identity ID, --psk-file FILE,
// --cert FILE, --key FILE and --ca-file FILE (a value is
// the next argument, or follows "=" in the same argument). Every argument that
// begins with "--" is ours: one we do not know is a wrong option ("unknown
// option '--name'", the name without any "=value"). Any other argument that
// begins with "-" is an option and is ignored ("-f" has no meaning of its
// own); the first other argument that is not empty names the file. Never
// fails: without a file name m_bOpenFile stays false, and a wrong option
// leaves its reason in m_strError (and stops the reading there). The
// credentials belong to TLS and DTLS only: with another transport, or with
// TLS or DTLS but neither a key nor a certificate, or with only one half of
// either pair, the command line is wrong.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);

// The help text of --help: the usage line, one line for each option and the
// exit statuses, each line ended by "\n".
const char* CommandLineHelpText();
