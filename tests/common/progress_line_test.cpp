/*
 * Checks the texts of a progress display, durations and bars, and the exact bytes that
 * ProgressLine writes to a stream. Temporary files take the place of a terminal so the control
 * sequences can be read back.
 */
#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Rounding comes before the split into units, so 59.5 becomes 60 seconds and then 1:00, not 0:60.
TEST(ProgressLineTest, DurationsRoundToTheSecondAndShowHoursFromAnHourOn) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00"},      {0.49, "0:00"},    {59.4, "0:59"},      {59.5, "1:00"},         {61, "1:01"},
      {3599.4, "59:59"}, {3599.5, "1:00:00"}, {36061, "10:01:01"}, {360000, "100:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
  }
}

// Only full cells are drawn: 0.99 of 4 is 3.96 and fills three. Fractions outside 0 to 1 are held
// to the nearer end.
TEST(ProgressLineTest, BarsFillTheirShareOfTheWidth) {
  const struct {
    double fraction;
    int width;
    const char* bar;
  } cases[] = {
      {0, 4, "[....]"}, {0.24, 4, "[....]"}, {0.25, 4, "[#...]"}, {0.99, 4, "[###.]"},
      {1, 4, "[####]"}, {1.7, 4, "[####]"},  {-0.5, 4, "[....]"}, {0.5, 0, "[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressBar(c.fraction, c.width), c.bar) << c.fraction << " of " << c.width;
  }
  EXPECT_EQ(progressBar(0.5, 24), "[############............]");
}

std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    text += static_cast<char>(c);
  }
  return text;
}

TEST(ProgressLineTest, EachTextReplacesTheLineAndFinishingRemovesIt) {
  std::FILE* shown = std::tmpfile();
  ASSERT_NE(shown, nullptr);
  ProgressLine line(shown);
  EXPECT_TRUE(line.due());
  line.show("[#.] 1/2");
  line.show("[##] 2/2");
  line.finish();
  // Each text is followed by an erase to the end of the line, so a shorter text leaves nothing of
  // a longer one.
  EXPECT_EQ(contents(shown), "\r[#.] 1/2\033[K\r[##] 2/2\033[K\r\033[K");
  std::fclose(shown);

  // A line never drawn leaves nothing to remove.
  std::FILE* quiet = std::tmpfile();
  ASSERT_NE(quiet, nullptr);
  ProgressLine(quiet).finish();
  EXPECT_EQ(contents(quiet), "");
  std::fclose(quiet);
}

}  // namespace
