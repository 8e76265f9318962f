// Loading a shared library at run time.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/SharedLibrary.h"

TEST(SharedLibrary, GivesTheSymbolsOfALoadedLibrary)
{
    SharedLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open("libc.so.6", error)) << error;
    EXPECT_TRUE(library.IsOpen());
    EXPECT_NE(library.Symbol("strlen"), nullptr);
    EXPECT_EQ(library.Symbol("no_such_symbol_in_libc"), nullptr);

    SharedLibrary moved = std::move(library);
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Symbol("strlen"), nullptr);
    EXPECT_NE(moved.Symbol("strlen"), nullptr);
}

TEST(SharedLibrary, AFileThatCannotBeLoadedGivesTheLoadersReason)
{
    SharedLibrary library;
    std::string error;
    EXPECT_FALSE(library.Open("/nonexistent/folder/module.so", error));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_NE(error.find("/nonexistent/folder/module.so"), std::string::npos) << error;
    EXPECT_EQ(library.Symbol("strlen"), nullptr);
}
