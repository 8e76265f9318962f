// Finding and loading the window's module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/WindowModule.h"

TEST(WindowModule, PathIsTheModuleFolderTakenFromTheProgramsFolder)
{
    const struct {
        std::string program;
        std::string moduleDir;
        std::string path;
    } cases[] = {
        {"/usr/bin/udptalvane", "../lib/x86_64-linux-gnu/udptalvane",
         "/usr/lib/x86_64-linux-gnu/udptalvane/udptalvane-window.so"},
        {"/home/me/build/src/udptalvane", "../lib/aarch64-linux-gnu/udptalvane",
         "/home/me/build/lib/aarch64-linux-gnu/udptalvane/udptalvane-window.so"},
        {"bin/udptalvane", "../lib/udptalvane", "lib/udptalvane/udptalvane-window.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(WindowModulePath(c.program, c.moduleDir), c.path);
    }
}

TEST(WindowModule, AModuleThatCannotBeLoadedIsReportedWithStatusOne)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("udpt-window-module-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path notALibrary = folder / "not-a-library.so";
    std::ofstream(notALibrary) << "not a shared library\n";

    for (const std::filesystem::path& module : {folder / "missing.so", notALibrary}) {
        SCOPED_TRACE(module.string());
        char name[] = "udptalvane";
        char* argv[] = {name, nullptr};
        std::string error;
        EXPECT_EQ(RunWindowModule(module.string(), 1, argv, error), 1);
        EXPECT_EQ(error.rfind("UdpTalvane: the window cannot be shown: its module cannot be loaded (", 0), 0u) << error;
        EXPECT_NE(error.find(module.string()), std::string::npos) << error;
        EXPECT_NE(error.find("-f <RequestCmdFileName>"), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}
