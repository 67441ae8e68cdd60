#pragma once

// Reversible scrambling of values the system stores in its files but must
// not show in plain text (passwords, user data). It takes no key and is no
// encryption; it keeps casual readers out and detects edits.
//
// Format: each byte is XORed with a byte derived from its position; a CRC-32
// register run over the scrambled bytes is put in front (least significant
// byte first); the whole is padded with NUL bytes to a multiple of three and
// every three bytes are written as four characters of kScrambleAlphabet.

#include <cstdint>
#include <string>
#include <string_view>

// One choice for the whole system: every value it ever wrote depends on
// these, so they never change.
inline constexpr uint32_t kScrambleMultiplier = 109;
inline constexpr uint32_t kScrambleAddend = 59;
inline constexpr uint32_t kScrambleCheckStart = 0x5A3C9E71u;
// Letters, digits, '-' and '.': nothing that INI values, comma texts or
// reply tokens treat specially (no blank, '_', ',', '"', '|', '=').
inline constexpr std::string_view kScrambleAlphabet =
    "yHItnQoZ56MR0FcDuljT2pqmW83k.47ViA1bsGJUKOhfBrwXSd-xEPNgzeaLCY9v";

std::string ScrambleText(std::string_view text);
// The empty text when Text was not made by ScrambleText or was changed.
std::string UnscrambleText(std::string_view text);
