// What the parts of an address may bring into a file name: no invisible direction controls, and
// no more bytes than a file name may have, cut between characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lovidar {

// The longest file name (one path component, in bytes) the systems we run on allow.
inline constexpr std::size_t kLongestFileName = 255;

// The part with every bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) replaced by "_": they turn what a file manager shows ("06. gpj.exe" shows as
// "...exe.jpg"). On Windows the part is in the ANSI code page, which cannot hold them, and is
// returned as it is.
std::string withoutDirectionControls(std::string_view part);

// The text cut to at most `bytes` bytes, never inside a character (UTF-8 on Linux; on Windows
// every byte of the ANSI code page is a character).
std::string_view cutToBytes(std::string_view text, std::size_t bytes);

} // namespace lovidar
