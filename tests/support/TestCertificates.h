#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/PipedChild.h"

// Certificates for tests, made in folder (which must exist) by the TLS
// library's own tool at openssl: a CA (ca), the gateway's certificate for
// 127.0.0.1 (gateway), one for another address (elsewhere), one that has
// expired (expired), and a CA none of them comes from (stranger); each as
// NAME.pem with its key NAME.key (P-256, unencrypted). Each run of the tool
// ends within its output's time limit.
inline void MakeTestCertificates(const std::filesystem::path& folder, const std::string& openssl)
{
    auto path = [&folder](const std::string& name) { return (folder / name).string(); };
    std::filesystem::create_directories(folder / "ca");
    std::ofstream(folder / "ca" / "index.txt");
    std::ofstream(folder / "ca" / "serial") << "01\n";
    std::ofstream(folder / "ca.cnf") << "[ca]\ndefault_ca=c\n[c]\ndatabase=" << (folder / "ca" / "index.txt").string()
                                     << "\nnew_certs_dir=" << (folder / "ca").string()
                                     << "\nserial=" << (folder / "ca" / "serial").string()
                                     << "\ndefault_md=sha256\npolicy=p\ncopy_extensions=copy\n[p]\ncommonName=supplied\n";
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    auto run = [&openssl](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), openssl);
        PipedChild tool(arguments);
        tool.ReadUntil([](const std::string&) { return false; });
    };
    auto selfSigned = [&](const std::string& name) {
        std::vector<std::string> arguments{"req", "-x509", "-subj", "/CN=" + name, "-days", "2"};
        arguments.insert(arguments.end(), ec.begin(), ec.end());
        arguments.insert(arguments.end(), {"-keyout", path(name + ".key"), "-out", path(name + ".pem")});
        run(arguments);
    };
    auto signedBy = [&](const std::string& name, const std::string& address) {
        std::vector<std::string> arguments{"req",     "-x509", "-subj", "/CN=gw", "-addext",
                                           "subjectAltName=IP:" + address, "-days", "2", "-CA", path("ca.pem"),
                                           "-CAkey", path("ca.key")};
        arguments.insert(arguments.end(), ec.begin(), ec.end());
        arguments.insert(arguments.end(), {"-keyout", path(name + ".key"), "-out", path(name + ".pem")});
        run(arguments);
    };
    selfSigned("ca");
    selfSigned("stranger");
    signedBy("gateway", "127.0.0.1");
    signedBy("elsewhere", "127.0.0.2");
    std::vector<std::string> request{"req", "-new", "-subj", "/CN=gw", "-addext", "subjectAltName=IP:127.0.0.1"};
    request.insert(request.end(), ec.begin(), ec.end());
    request.insert(request.end(), {"-keyout", path("expired.key"), "-out", path("expired.csr")});
    run(request);
    run({"ca", "-batch", "-config", path("ca.cnf"), "-cert", path("ca.pem"), "-keyfile", path("ca.key"),
         "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-in", path("expired.csr"), "-out",
         path("expired.pem"), "-notext"});
}
