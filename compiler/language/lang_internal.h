// What the language file's two source files share: the module state, the
// record layouts and one driver call on either file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/language/language.h"
#include "runtime/data/table_files.h"

namespace kor::lang {

// LANGPROG: system 0-9, program 10-19, number 20-23 (big-endian).
inline constexpr int kSysAt = 0, kProgAt = 10, kProgIdAt = 20, kNameWidth = 10;
// LANG<code>1: number 0-3, kind 4, local text 5-84, translation 85-164,
// used mark 165.
inline constexpr int kIdAt = 0, kKindAt = 4, kLocalAt = 5, kForeignAt = 85, kRefAt = 165;

// One defined file: its descriptor segment, key descriptions and handle.
struct LangFile {
  std::unique_ptr<descriptor_segment> segment;
  std::vector<key_desc> keys;
  int record_length = 0;
  int handle = -1;
  std::string path;
  // A driver call on the file with the key number; 0 or -1 (iserrno).
  int call(int op, uint32_t flags, void *buffer, int key_no);
};

struct LangState {
  LangFile programs;   // LANGPROG
  LangFile texts;      // LANG<code>1
  bool active = false;
  unsigned char program[kLangProgRecord] = {};  // the current program's record
  bool translated = false;
  bool program_specific = false;
};
LangState& state();

// The program number in a record.
int32_t get_number(const unsigned char *at);
void put_number(unsigned char *at, int32_t n);

}  // namespace kor::lang
