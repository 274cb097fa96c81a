// Files whose layout the runtime defines itself (the data dictionary, the
// quick-links table): define_file builds, from small tables in the
// program, the records a compiled operations table would hold for them
// (object_desc, field_desc, record-field entries, key records) in a
// descriptor segment of their own, and file_call runs one driver call
// with that segment as the table base.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/data/file_driver.h"
#include "runtime/data/table_base.h"

namespace kor {

// The object: name, file-type letter, version letter; define_file fills
// in the record length.
struct file_definition {
  const char *name;
  char file_type;
  char version;
  int16_t record_length;
};

// One field, in record order; define_file fills in the offset of the
// field in the record and of its field_desc in the segment.
struct field_definition {
  const char *name;
  uint16_t type;  // type_word
  char letter;
  int16_t occurs;
  int16_t offset;
  uint32_t desc;
};

// One index: up to 8 key fields (a null name ends them early), then the
// key flags below.
inline constexpr int key_definition_fields = 8;
struct key_definition {
  struct {
    const char *name;
    int16_t descending;
  } fields[key_definition_fields];
  int16_t flags;
};
inline constexpr int16_t key_def_duplicates = 0x1;
inline constexpr int16_t key_def_end = 0x2;  // this entry and the following are not defined
inline constexpr int16_t key_def_flag4 = 0x4;

// A descriptor segment: 24-bit offsets from its start, the object_desc at
// offset 0.
struct descriptor_segment {
  std::vector<unsigned char> bytes;  // capacity in size(), used below it
  uint32_t used = 0;
  TableBase base() { return {bytes.data(), used, bytes.data(), used}; }
  const unsigned char *object() const { return bytes.data(); }
};

// Builds the segment of a definition (file_name may be null); null when a
// key names a field the object lacks or memory runs out.
std::unique_ptr<descriptor_segment> define_file(const char *file_name, file_definition& object,
                                                field_definition *fields, int field_count,
                                                const key_definition *keys, int key_count);

// The key descriptions of a segment's object (the object_desc at offset
// object), one per index; empty when it has no index, more than 16, or a
// key field outside its record.
std::vector<key_desc> make_key_desc(descriptor_segment& segment, uint32_t object = 0);

// The index of the field named name (exact comparison), or -1.
int find_table_field(const char *name, const field_definition *fields, int count);

// The allocator of the definition being built: a zero-filled piece of
// size bytes (even sizes on a multiple of 4) and a copy of a text; the
// offset, or -1 when memory is exhausted.
int32_t desc_alloc(size_t size);
int32_t desc_strdup(const char *text);

// Makes segment the definition that desc_alloc and desc_strdup build
// (records appended after what it holds) and its bytes the table base,
// until the scope ends; the definition and the base before it come back.
class DescriptorBuild {
 public:
  explicit DescriptorBuild(descriptor_segment& segment);
  ~DescriptorBuild();
  DescriptorBuild(const DescriptorBuild&) = delete;
  DescriptorBuild& operator=(const DescriptorBuild&) = delete;

 private:
  descriptor_segment *saved_;
  TableBase saved_base_;
};

// One driver call on a file defined by define_file: the driver of its
// letter (C, D, S, I, T, t), a length below 1 replaced by the record
// length.  An unknown letter gives -1 with iserrno unchanged.
int file_call(int op, uint32_t flags, int handle, void *buffer, int length,
              const key_desc *keys, int key_no, descriptor_segment& segment);

// The same through the driver of any file-type letter of the driver
// table, as for a dictionary object's own file; a letter without a
// driver gives -1 with 102.
int object_file_call(int op, uint32_t flags, int handle, void *buffer, int length,
                     const key_desc *keys, int key_no, descriptor_segment& segment);

}  // namespace kor
