#include "support/run_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace {

using testing_support::ProcessResult;
using testing_support::runProcess;

// A process that the program leaves running, its standard streams sent
// elsewhere, does not keep the run from ending: it holds no copy of the
// pipes. Here it waits on a FIFO that the test opens once the run is over.
TEST(RunProcess, EndsWithTheProgramThoughAProcessItStartedLivesOn) {
  const testing_support::TempDir dir;
  const std::filesystem::path release = dir.path() / "release";
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  const char* script = "(exec </dev/null >/dev/null 2>&1; timeout 20 cat release; touch ended) & echo started";
  const ProcessResult run = runProcess("/bin/sh", {"-c", script}, dir.path());
  const bool stillWaiting = !std::filesystem::exists(dir.path() / "ended");
  if (stillWaiting) {
    const int writer = ::open(release.c_str(), O_WRONLY);
    ::close(writer);
  }
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir.path() / "ended"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "started\n");
  EXPECT_TRUE(stillWaiting);
}

}  // namespace
