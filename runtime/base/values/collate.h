// Collation: the comparison entry points for texts and keys that the
// evaluation stack, the SELECT engine and the key comparisons call.  No
// national collation table is loaded in this system: the collation state
// goes from unknown to off at the first comparison, and with it off the
// entry points compare plainly (texts in alpha order, keys by bytes).
// These are the places a national collation would plug in.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kor {

// A length meaning "up to the NUL".
inline constexpr std::size_t COLL_TO_NUL = static_cast<std::size_t>(-1);

// Compares two texts of the given lengths (COLL_TO_NUL: up to the NUL) in
// the national order; with the collation off that is alpha_cmp: unsigned
// bytes while both have characters (a NUL ends a text), then only bytes
// above blank in the rest of the longer one count (so "AB" equals "AB  ");
// <0, 0 or >0.
int coll_cmp(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen);

// Compares two key images of a length: the difference of the first unequal
// bytes (unsigned), else 0.  The type word tells an alpha key from others.
int key_cmp(const unsigned char *a, const unsigned char *b, size_t length, std::uint16_t type_word);

// The difference of two characters as unsigned bytes.
int coll_char_cmp(unsigned char a, unsigned char b);

// Maps a text to its collation image in place (leaves it unchanged).
void coll_map_str(unsigned char *s, size_t length);

// Sets the collation state to off; whether a national collation is on.
void coll_off();
bool collation_on();

// Hooks of the audit log and the text- and direct-file drivers, called
// after the audit log's file is opened and when it is closed, after a file
// is opened for writing, a record appended, a file removed and (direct
// files) a record rewritten.  They do nothing and return 0.
int hook_audit_open(int fd);
int hook_audit_close(int fd);
int hook_file_open(const char *path, int fd);
int hook_rec_insert(int fd, const void *record, size_t length);
int hook_file_remove(const char *path);
int hook_rec_update(int fd, const void *record, size_t length);

}  // namespace kor
