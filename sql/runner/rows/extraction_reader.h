// The report runners' readers of the extraction file: korlst's
// (read_dataset_header, read_dataset_record, dataset_sort_key; one report
// field per element) and korrpt's (read_extraction_header,
// read_extraction_record; one field per descriptor, the list in reverse
// file order).  Their texts are the linking program's own messages
// (korlst 22005-22020, korrpt 23003-23019; the default texts below go
// into each program's block).  Every error shows its message and ends the
// program with -1 (runner_end.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/rows/extraction_file.h"

namespace kor::sql {

extern const msg_default dataset_reader_messages[];
extern const std::size_t dataset_reader_message_count;
extern const msg_default extraction_reader_messages[];
extern const std::size_t extraction_reader_message_count;

// A report field made from a descriptor.
struct extracted_field {
  std::string name;     // cut to 30 characters
  int occurs = 1;
  uint16_t type = 0;    // as declared; the current type starts the same
  uint16_t cur_type = 0;
  int size = 0;
  char letter = 0;
  char letter2 = 0;
  int offset = 0;
  bool extracted = true;
  std::string name2;
  std::string title;
};

// Bytes of a record that one sort key takes, one after another.
struct sort_key_span {
  int offset;
  int size;
};

class ExtractionReader {
 public:
  enum Kind { dataset, extraction };  // korlst's, korrpt's
  ExtractionReader(Kind kind, std::string program);
  ~ExtractionReader();
  ExtractionReader(const ExtractionReader&) = delete;
  ExtractionReader& operator=(const ExtractionReader&) = delete;

  // Opens the file and reads the header and the descriptors.
  void read_header(const std::string& path);
  // Reads records in sorted order (sort_read_next) from now on.
  void set_sorted(bool on) { sorted_ = on; }
  // The next record into buffer (reclen() bytes): the byte count, 0 at
  // the end (the file is then closed).
  int read_record(unsigned char *buffer);
  // korlst's key fetch for sort_records: record n into buffer, then the
  // spans' bytes into key; the key length, 0 at the end.
  int sort_key(int32_t n, unsigned char *buffer, unsigned char *key,
               const std::vector<sort_key_span>& spans);

  const std::vector<extracted_field>& fields() const { return fields_; }
  const extraction_header& header() const { return header_; }
  int reclen() const { return header_.xh_reclen; }
  bool open() const { return fd_ >= 0; }

 private:
  [[noreturn]] void fail(const std::string& text);
  [[noreturn]] void seek_failed(long n);
  // The record n into buffer: its byte count, 0 at the end.
  int read_at(long n, unsigned char *buffer);
  void add_fields(const extract_field& f);
  void close_file();

  Kind kind_;
  std::string program_;
  std::string path_;
  int fd_ = -1;
  extraction_header header_;
  std::vector<extracted_field> fields_;
  bool sorted_ = false;
  long next_ = 0;  // the record after the one read last
};

}  // namespace kor::sql
