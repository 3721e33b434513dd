// The program's arguments: a whole command line split as Windows programs
// of this kind split theirs, and the count that ends at an empty argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

struct SplitCase {
  const char* name;
  std::string commandLine;
  std::vector<std::string> arguments;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAtBlanksKeepsQuotedStretchesAndStopsAtAnEmptyOne) {
  EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"ProgramAlone", "orvessa.exe", {"orvessa.exe"}},
        SplitCase{"QuotedProgramAndPhoto",
                  "\"C:\\Program Files\\Orvessa\\orvessa.exe\" \"C:\\My Photos\\cat.jpg\"",
                  {"C:\\Program Files\\Orvessa\\orvessa.exe", "C:\\My Photos\\cat.jpg"}},
        // Unquoted, a path with blanks comes in pieces (joined again later).
        SplitCase{"UnquotedBlanks", "o.exe C:\\My Photos\\cat.jpg", {"o.exe", "C:\\My", "Photos\\cat.jpg"}},
        // Runs of blanks, tabs and other control characters separate.
        SplitCase{"RunsOfBlanks", "  o.exe \t\r\n a.jpg\x01\x1f b.jpg  ", {"o.exe", "a.jpg", "b.jpg"}},
        // A quoted stretch may sit inside an argument; its quotes go.
        SplitCase{"QuotesInside", "o.exe C:\\\"My Photos\"\\cat.jpg", {"o.exe", "C:\\My Photos\\cat.jpg"}},
        SplitCase{"UnclosedQuote", "o.exe \"C:\\My Photos\\cat.jpg", {"o.exe", "C:\\My Photos\\cat.jpg"}},
        // An empty argument ends the list: what follows is not counted.
        SplitCase{"EmptyArgumentEnds", "o.exe a.jpg \"\" b.jpg", {"o.exe", "a.jpg"}},
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyBlanks", "   ", {}},
        // Characters beyond ASCII are never taken for blanks.
        SplitCase{"Japanese", "o.exe C:\\写真\\表示 ソ.jpg", {"o.exe", "C:\\写真\\表示", "ソ.jpg"}},
        SplitCase{"Emoji", "o.exe \"C:\\p\\🐱 cat.jpg\"", {"o.exe", "C:\\p\\🐱 cat.jpg"}}),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

TEST(CommandLine, ArgumentsEndAtTheFirstEmptyOne) {
  SetArguments({"a.jpg", "", "b.jpg"});
  EXPECT_EQ(ParamCount(), 1);
  EXPECT_EQ(ParamStr(1), "a.jpg");
  EXPECT_EQ(ParamStr(2), "");
  SetArguments({});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_FALSE(ParamStr(0).empty());
}

}  // namespace
