#pragma once

// An author's secret token: made from the operating system's random bytes,
// shown once, and kept only as its SHA-256 digest.

#include <optional>
#include <string>
#include <string_view>

// 32 random bytes as 64 lower-case hexadecimal digits; nothing when no
// random bytes could be had.
std::optional<std::string> makeToken();

// The SHA-256 digest of the token's text (32 bytes).
std::string tokenDigest(std::string_view token);

// Whether two digests are equal, compared in a time that does not depend on
// where they differ.
bool sameDigest(std::string_view a, std::string_view b);
