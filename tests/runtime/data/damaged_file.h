// A data file damaged on purpose, for the tests of what programs and
// screens make of it: the member file of a few hundred records with two
// keys, the pages of its database, and three kinds of damage to one page.
#pragma once
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace damaged {

constexpr int member_count = 300;

// The object of the member file, for the programs of a test.
inline const char *member_object() {
  return "OBJECT member TYPE INDEXED FILE \"member\" RECORD mem-no PIC 9(6) mname PIC X(20) "
         "filler PIC X(40) END-RECORD KEY mem-no UNIQUE KEY mname\n";
}

// The program that makes it: member i is named by i * 7919 mod 1000, so
// that the second key's order differs from the first's.
inline std::string make_members_program() {
  return std::string(member_object()) +
         "PROCEDURE main\nDEFINE i PIC 9(6)\nOPEN member CREATE\n"
         "FOR i = 1 TO " + std::to_string(member_count) + "\n"
         "  SET mem-no = i\n  SET mname = str((i * 7919) % 1000)\n  INSERT member\nEND-FOR\n"
         "CLOSE member\nEND-PROCEDURE\n";
}

// The page size of a database image (its header's bytes 16 and 17).
inline size_t page_size(const std::string& image) {
  if (image.size() < 100) return 0;
  size_t n = size_t(uint8_t(image[16])) << 8 | uint8_t(image[17]);
  return n == 1 ? 65536 : n;
}

enum Kind { zeroed, truncated, flipped };
constexpr Kind kinds[] = {zeroed, truncated, flipped};
inline const char *kind_name(Kind k) { return k == zeroed ? "zeroed" : k == truncated ? "truncated" : "flipped"; }

// The image with page p (from 0) damaged: its first 512 bytes zeroed, the
// file cut before it, or every 97th byte of it from its 100th flipped.
inline std::string damage(std::string image, size_t p, Kind k) {
  size_t size = page_size(image), at = p * size;
  if (at >= image.size()) return image;
  if (k == zeroed) {
    for (size_t i = at; i < at + 512 && i < image.size(); i++) image[i] = 0;
  } else if (k == truncated) {
    image.resize(at);
  } else {
    for (size_t i = at + 100; i < at + size && i < image.size(); i += 97) image[i] = char(image[i] ^ 0x5a);
  }
  return image;
}

// The page (from 0) that holds the root of a table or index of the file
// ("records", "key0", ...), or -1.
inline long root_page(const std::string& path, const std::string& name) {
  sqlite3 *db = nullptr;
  long page = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) page = long(sqlite3_column_int64(s, 0)) - 1;
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return page;
}

// The leaf pages (from 0) of a table or index of the file, in key order.
inline std::vector<long> leaf_pages(const std::string& path, const std::string& name) {
  sqlite3 *db = nullptr;
  std::vector<long> pages;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path", -1,
                           &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(long(sqlite3_column_int64(s, 0)) - 1);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return pages;
}

}  // namespace damaged
