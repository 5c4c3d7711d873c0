#pragma once

// Opens test bytes in an InputFile the two ways the readers take them: from a
// file written for the test, or straight from memory. Tests that run through
// both see that the readers behave the same byte for byte.

#include <deque>
#include <string>
#include <string_view>

#include "input_file.h"
#include "support/temp_dir.h"

namespace testing_support {

enum class InputOrigin { File, Memory };

std::string originName(InputOrigin origin);

// Names the test instances: INSTANTIATE_TEST_SUITE_P(Origins, SomeTest,
// ::testing::Values(InputOrigin::File, InputOrigin::Memory), OriginName()).
struct OriginName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return originName(info.param);
  }
};

class InputSource {
 public:
  // Opens `bytes` in `file`, which is then read from a file holding them or
  // from a copy of them that this object keeps for its lifetime.
  void open(InputFile& file, std::string_view bytes, InputOrigin origin);

 private:
  TempDir dir_;
  int files_ = 0;
  std::deque<std::string> copies_;
};

}  // namespace testing_support
