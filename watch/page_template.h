#pragma once

// The sources of the replay page, built into the program. The HTML holds the
// markers {{style}}, {{script}}, {{battle}} and {{trace}} once each.

#include <string_view>

namespace page_template {
extern const std::string_view kHtml;
extern const std::string_view kCss;
extern const std::string_view kScript;
}  // namespace page_template
