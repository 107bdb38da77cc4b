// cmake --install into a scratch prefix: the programs, their manual pages, the
// README and the licence land where Debian users look for them, and the
// installed programs run.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/run_program.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing installed file fails the
// comparison instead of stopping the test.
std::string firstLineOf(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

TEST(Install, PutsProgramsPagesAndDocumentsUnderThePrefix)
{
    TempDir prefix;
    // Installs the build tree into the scratch prefix only, so the test writes nothing outside its
    // temporary folder.
    const ProgramRun install = runProgram({MESHLARK_CMAKE, "--install", MESHLARK_BUILD, "--prefix", prefix.path});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    // rfind with position 0 is a prefix test; the rest of the .TH line is not checked.
    EXPECT_EQ(firstLineOf(prefix.file("share/man/man1/meshlark.1")).rfind(".TH MESHLARK 1 ", 0), 0u);
    EXPECT_EQ(firstLineOf(prefix.file("share/man/man1/meshlark-info.1")).rfind(".TH MESHLARK-INFO 1 ", 0), 0u);
    EXPECT_EQ(firstLineOf(prefix.file("share/doc/meshlark/README.md")), "# meshlark");
    EXPECT_EQ(firstLineOf(prefix.file("share/doc/meshlark/LICENSE")), "MIT License");

    // Runs the installed copy rather than the build tree's binary, so a program that only works in
    // place would fail here.
    const ProgramRun viewer = runProgram({prefix.file("bin/meshlark"), "--version"});
    EXPECT_EQ(viewer.exitCode, 0);
    EXPECT_EQ(viewer.out, "meshlark " MESHLARK_VERSION "\n");

    TempDir game;
    // A header-only OGF with no mesh children is enough for the folder check to count one file on
    // its "all" row.
    writeFile(game.file("gamedata/meshes/box.ogf"), writer::ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1));
    const ProgramRun info = runProgram({prefix.file("bin/meshlark-info"), "--check", game.file("gamedata")});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nall                1       1       0       0         0          0\n"), std::string::npos)
        << info.out;
}

}  // namespace
