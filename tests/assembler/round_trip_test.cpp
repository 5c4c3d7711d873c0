/*
 * Checks two tools against each other: Zunasm turns a source into files in a temporary directory,
 * and Zunlis, given only the base name, must print that program back. The expected listing is
 * written out by hand, so a mistake that both tools shared would still show. The second run
 * depends on what the first one leaves in the directory, and so the test stops at once if
 * assembling fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/expected_lines.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

// Assembles a source with Zunasm and lists it with Zunlis: the listing shows
// every instruction as written, with the default modifiers, and every label.
TEST(AssemblerRoundTrip, ZunlisListsWhatZunasmAssembled) {
  const std::string longest(253, 'L');  // the longest label the map file carries whole
  TempDir dir;
  // Offsets in the listing are relative to the instruction that holds them. For example, count is
  // instruction 14, so DJN go, count at 6 becomes -6 and 8, and RET count at 13 becomes 1. Two
  // labels, start and go, name instruction 0, and both must survive.
  writeFile(dir / "all.red",
            "; every opcode and addressing mode once\n"
            "        ORG   start\n"
            "start\n"
            "go:     MOV   0, 1\n"
            "        ADD   #4, -1\n"
            "        SUB.BA @2, <3\n"
            "        JMP   start\n"
            "        JMZ   >1, 2\n"
            "        JMN   1, #0\n"
            "        DJN   go, count\n"
            "        CMP   #5, count\n"
            "        SPL   1\n"
            "        SLT   count, CORESIZE-1\n"
            "        MOD   #3, count\n"
            "        DIV   1, 2\n"
            "        MUL.X 1, 2\n"
            "        RET   count\n"
            "count   DAT   #0, #4000+1\n" +
                longest + " DAT 7\n" +
                "after   DAT   -7, >-1\n");
  const ProcessResult assembled = runProcess(ZUNASM_PATH, {"all.red"}, dir.path());
  // The error text is compared before the status, so a failure shows what Zunasm complained about.
  ASSERT_EQ(assembled.err, "");
  ASSERT_EQ(assembled.status, 0);

  // Values in the upper half of the core are listed as negative: #4000+1 is 4001, shown as 4001 -
  // 8000 = -3999, and CORESIZE-1 is shown as -1. A DAT with a single operand keeps it as the B
  // operand and gets #0 as A. Adding an instruction to the source shifts the line numbers here and
  // the offsets that reach across it.
  expectRun(ZUNLIS_PATH, {"all"}, dir.path(),
            {kHeaderLine + "Compiled for Core Size:  8000\n" + kRuleLine +
                "Encoded Program Instructions: \n"
                " Line:   Instruction:                 Label:\n"
                "    0:   MOV.I   $     0, $     1     start go \n"
                "    1:   ADD.AB  #     4, $    -1     \n"
                "    2:   SUB.BA  @     2, <     3     \n"
                "    3:   JMP.B   $    -3, $     0     \n"
                "    4:   JMZ.B   >     1, $     2     \n"
                "    5:   JMN.B   $     1, #     0     \n"
                "    6:   DJN.B   $    -6, $     8     \n"
                "    7:   CMP.AB  #     5, $     7     \n"
                "    8:   SPL.B   $     1, $     0     \n"
                "    9:   SLT.B   $     5, $    -1     \n"
                "   10:   MOD.AB  #     3, $     4     \n"
                "   11:   DIV.F   $     1, $     2     \n"
                "   12:   MUL.X   $     1, $     2     \n"
                "   13:   RET.B   $     1, $     0     \n"
                "   14:   DAT.F   #     0, # -3999     count \n"
                "   15:   DAT.F   #     0, $     7     " +
                longest +
                " \n"
                "   16:   DAT.F   $    -7, >    -1     after \n" +
                kRuleLine});
}

}  // namespace
