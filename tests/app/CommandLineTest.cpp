// The console command line: which argument names the request-command file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    bool openFile;
    std::string fileName;
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, NamesTheFirstArgumentThatIsNoOption)
{
    const CommandLineCase& c = GetParam();
    CCommandLineInfo info = ParseCommandLine(c.arguments);
    EXPECT_EQ(info.m_bOpenFile, c.openFile);
    EXPECT_EQ(info.m_strFileName, c.fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLineCase{"None", {}, false, ""},
                      CommandLineCase{"OptionAlone", {"-f"}, false, ""},
                      CommandLineCase{"OptionAndFile", {"-f", "file"}, true, "file"},
                      CommandLineCase{"FileAlone", {"file"}, true, "file"},
                      CommandLineCase{"AbsolutePath", {"/abs/path/file"}, true, "/abs/path/file"},
                      CommandLineCase{"OptionAndAbsolutePath", {"-f", "/abs/path/file"}, true, "/abs/path/file"},
                      CommandLineCase{"EmptyArgument", {""}, false, ""},
                      CommandLineCase{"EmptyThenFile", {"", "file"}, true, "file"},
                      CommandLineCase{"OtherOption", {"-x", "file"}, true, "file"},
                      CommandLineCase{"OptionAfterFile", {"file", "-f"}, true, "file"},
                      CommandLineCase{"FirstOfTwoFiles", {"first", "second"}, true, "first"},
                      CommandLineCase{"LoneDash", {"-"}, false, ""},
                      CommandLineCase{"NameWithBlanks", {"my requests.txt"}, true, "my requests.txt"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

} // namespace
