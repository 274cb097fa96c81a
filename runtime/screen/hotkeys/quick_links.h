// Quick Links: links kept for a table as a whole or for single records
// of it in the installation's table sysinfo/QLINKS0, looked up for the
// record a screen shows and shown or maintained by the 4GL program
// quicklinks in a second run of the engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "runtime/data/table_files.h"

namespace kor {

// The record: 480 bytes, one key (data area, table, key, sequence).
inline constexpr int kQuickLinksRecord = 480;
inline constexpr int kQlDataArea = 0, kQlTable = 30, kQlKey = 60, kQlSequence = 110;
inline constexpr int kQlAreaLength = 30, kQlTableLength = 30, kQlKeyLength = 50;
inline constexpr const char kQlImplied[] = "/////IMPLIED";
// The table under the network installation directory.
inline constexpr const char kQuickLinksFile[] = "sysinfo/QLINKS0";

// The built definition (once per process) and its key description; null
// when it cannot be built.
struct ql_definition {
  std::unique_ptr<descriptor_segment> segment;
  std::vector<key_desc> keys;
};
const ql_definition *quick_links_definition();
std::string quick_links_path();

// One part of a record's key: its storage, type word and letter.
struct ql_key_part {
  const unsigned char *data;
  type_word type;
  char letter;
};
// The key text of a record: the parts as text joined by "/", at most 50.
std::string ql_key_text(const std::vector<ql_key_part>& parts);
// The data area: the directory that directly holds the data file.
std::string ql_data_area(const std::string& file_name);

// Kind 1: has the query's first table any links (implied or not); -1:
// implied links; 0: links of the current record.  1 when found.
int16_t quick_links_lookup(const void *query, int kind, int build_only);
void run_quick_links(int maintain);
void close_quick_links();
// Forget the disabled state and the open table (tests).
void reset_quick_links();

}  // namespace kor
