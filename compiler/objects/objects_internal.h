// What the object compiler's files share: the object list, record
// buffers, record and key entries, and the dictionary record of an object.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/fields/fields_internal.h"
#include "compiler/objects/dict_reader.h"

namespace kor {

// The program's object of the name, or 0.
std::uint32_t program_object(const std::string& name);
// A new object_desc at the end of the list with the name and the next
// object number.
std::uint32_t new_object(const std::string& name);

// The object's record buffer, taken when it has none: size rounded up
// to even.
void give_record_buffer(std::uint32_t object, std::uint32_t size);

// A record_field for the field at the offset, at the head of the field's
// chain and at the end of the object's record (after `last`, the
// record's last entry or 0).  The new entry.
std::uint32_t add_record_field(std::uint32_t object, std::uint32_t field, std::uint32_t offset,
                               std::uint32_t last);
// The last record_field of the object's record, or 0.
std::uint32_t last_record_field(std::uint32_t object);

// A key_record at the end of the object's key list (index number and
// flags set); the new record.
std::uint32_t add_key(std::uint32_t object, int index, std::uint16_t flags);
// A key_field at the end of a key's field list.
void add_key_field(std::uint32_t key, std::uint32_t field, bool descending);
int key_count(std::uint32_t object);
int key_field_count(std::uint32_t key);

// Fill an object from its dictionary record (file, type, size, version,
// id, separator, dictionary flag, buffer, dictionary index) and load its
// keys.
void load_object_info(std::uint32_t object, const DictObject& rec);

// A fatal error of the dictionary about an object: at the line of the
// object's first reference when the source is read to its end.
[[noreturn]] void object_fatal(std::uint32_t object, const std::string& text, const std::string& arg);


// A field of the program, or of the dictionary entered now; 0 when
// neither has it (no diagnostic, no expression bookkeeping).
std::uint32_t quiet_field(const std::string& name);

}  // namespace kor
