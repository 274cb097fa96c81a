// The values of the customisation-file cipher, kept in one place for the
// loader and for vmtcrypt, which writes the files.
//
// The cipher is part of the file format: an obfuscation the ".vmt" files
// and their index need to be read at all, not security.  The key text is
// no secret (it is written here and may be overridden in the open) and
// nothing relies on it to protect anything.
#pragma once
#include <cstddef>
#include <string>

namespace kor {

// The built-in key text: 44 letters, digits and hyphens.  The setting
// KORVMTKEY replaces it when it holds exactly such a text.
inline constexpr const char kCustomKeyDefault[] = "KORVEL-4GL-screen-wheels-7Q2M9X4-cage-27-bar";
inline constexpr size_t kCustomKeyLength = 44;
static_assert(sizeof kCustomKeyDefault - 1 == kCustomKeyLength);

// The two bytes in front of the key in the cipher's state.
inline constexpr unsigned char kCipherPrefix[2] = {0x4B, 0x56};

// The wheels each bar engages, indexed by a state byte modulo 28: one
// wheel each, the lighter wheels more often, so that the number of bars
// engaged (and so the wheel count) spreads over the whole range.
inline constexpr unsigned char kBarMasks[28] = {
    0x20, 0x10, 0x08, 0x20, 0x20, 0x08, 0x04, 0x10, 0x10, 0x08, 0x20, 0x10, 0x20, 0x10,
    0x20, 0x02, 0x10, 0x02, 0x10, 0x20, 0x04, 0x20, 0x08, 0x08, 0x20, 0x01, 0x04, 0x20};

// The offset of the substitution.  Only offsets 36..129 let every
// printable ASCII byte and CR be carried at every wheel count; with 129
// the bytes that cannot always be carried are DEL (at wheel count 0) and
// 0x80..0x98 (0x80 + n - 1 at wheel count n), none of them text.
inline constexpr int kCipherOffset = 129;

// The longest key the state holds, and so the longest file name.
inline constexpr size_t kCipherMaxKey = 128;
inline constexpr size_t kCustomMaxName = kCipherMaxKey - kCustomKeyLength;

// The key text in force: KORVMTKEY when it is a valid key text, else the
// built-in one.
std::string custom_key_text();

}  // namespace kor
