// What a dictionary definition decides in the records of an object: the
// field_desc of a dictionary field and the flags of a key_record made
// from a dictionary key.  The compiler's loader and the enquiry runner's
// object descriptors both write them through these functions, so the two
// agree byte for byte.
#pragma once
#include <cstdint>

#include "compiler/objects/dict_reader.h"

namespace kor {

// Writes into the field_desc at desc what the dictionary field gives:
// its id, occurrences, type word, element size (value_size of the type
// word), type letter, the case and justification flags, and its
// dictionary as origin and definition dictionary.  Name, storage, chains
// and column are the caller's.
void put_dict_field(unsigned char *desc, const DictField& f);

// How the field's database column is named: no column given, the
// field's own name (the column equals its first 16 characters), or a
// name of its own (f.column).
enum class DictColumn { none, field_name, own };
DictColumn dict_column(const DictField& f);

// The key_record flags (object::key_unique, key_db_only, key_compress) of
// a dictionary key's key_flags (bit 0 duplicates, 1 database-only, 2
// compressed).
std::uint16_t dict_key_record_flags(std::uint32_t key_flags);

}  // namespace kor
