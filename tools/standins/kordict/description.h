// A dictionary description: what the builder reads from a text file and
// what the dump prints back.  One statement a line, '#' starts a comment,
// texts in double quotes (\" and \\ inside them):
//
//   version "DEMO 1.0"
//   field CUSNO N s6 id 10 doc "Customer number" column "cusno"
//   field NAME A 30
//   field BAL Z s7.2 occurs 12
//   object CUSTOMER id 1 type I file "cust" version 4 doc "Customers"
//     record CUSNO NAME BAL
//     key unique CUSNO
//     key dups NAME desc CUSNO
//   relation CUSTOMER ORDERS 1 M 1 2
//   program SALES ORDENT id 1 uses CUSTOMER 3
//   doc 2 CUSNO 1 "The customer's number."
//
// Field types: A or S and a length; X, B, D, T, J, L alone; N, Z, P, F
// with [s]integer[.decimals].  Field options: id, old-id, occurs, like,
// doc, column, flags, security.  Object options: id, old-id, type, file,
// version, doc, group, security, separator, dict-object.  Keys: unique or
// dups, the fields (desc after one makes it descending), then db-only and
// compress.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kordict {

struct Field {
  int line = 0;
  std::string name;
  char letter = 0;
  uint16_t type = 0;  // type word
  int occurs = 1;
  int id = 0, old_id = 0, flags = 0, security = 0;
  std::string like, doc, column;
};

struct Key {
  int line = 0;
  bool dups = false, db_only = false, compress = false;
  std::vector<std::pair<std::string, bool>> fields;  // name, descending
};

struct Object {
  int line = 0;
  std::string name;
  int id = 0, old_id = 0, security = 0;
  char type = 'I';
  std::string file, doc, group, version, separator;
  bool dict_object = false;
  std::vector<std::pair<std::string, int>> record;  // field, line
  std::vector<Key> keys;
};

struct Relation {
  int line = 0;
  std::string from, to;
  char from_rel = 0, to_rel = 0;
  int from_index = 0, to_index = 0;
};

struct Use {
  std::string object;
  int flags = 0;
};

struct Program {
  int line = 0;
  std::string sys, name;
  int id = 0;
  std::vector<Use> uses;
};

struct Doc {
  int line = 0;
  int type = 0, line_no = 0;
  std::string field;  // the field whose id is the doc id, or empty
  int id = 0;
  std::string text;
};

struct Description {
  std::string version;
  int version_line = 0;
  std::vector<Field> fields;
  std::vector<Object> objects;
  std::vector<Relation> relations;
  std::vector<Program> programs;
  std::vector<Doc> docs;
};

// A description refused: the line (0: the file as a whole) and why.
struct Refusal {
  int line;
  std::string message;
};

// Reads a description; throws Refusal.
Description parse_description(const std::string& text);
// Checks what the compiler would refuse and fills in the ids not given;
// throws Refusal.
void check_description(Description& d);

// The type word of a letter and its size text ("30", "s7.2", "" ...);
// false when they make no valid type.
bool make_type(char letter, const std::string& size, uint16_t& type);
// The size text of a field's type, "" for the letters that take none.
std::string type_size_text(char letter, uint16_t type);

// Writes the dictionary at DIR/NAME (nine files, replaced whole); an
// empty text, or what went wrong.
std::string write_dictionary(const Description& d, const std::string& path);
// Writes the distribution version of the description's objects at
// DIR/NAME: NAMEO4.dat, the object records in the dictionary's layout,
// each followed by a line end; an empty text, or what went wrong.
std::string write_distribution(const Description& d, const std::string& path);
// The description of the dictionary at path, or a Refusal.
std::string dump_dictionary(const std::string& path);

}  // namespace kordict
