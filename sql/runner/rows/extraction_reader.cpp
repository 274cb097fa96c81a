// The readers of the extraction file: the header's acceptance rules, the
// descriptors into report fields, and record access in file or sorted
// order.  A record is handed on only whole: a short one is a read error.
#include "sql/runner/rows/extraction_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sql/runner/rows/external_sort.h"
#include "sql/runner/run/runner_end.h"

namespace kor::sql {

namespace {

// Message numbers of the two kinds of reader, DS_ for a dataset and XR_ for an extraction. They
// must agree with the keys of the two default tables below, because msg() finds a text by its
// number.
enum : int {
  DS_ERRNO = 22005, DS_CANT_OPEN = 22006, DS_HEADER = 22007, DS_MAGIC = 22008,
  DS_TOO_MANY = 22009, DS_NO_FIELDS = 22010, DS_RECLEN = 22011, DS_READING = 22012,
  DS_READ_ERROR = 22016, DS_SEEK = 22020,
  XR_CANT_OPEN = 23003, XR_HEADER = 23004, XR_MAGIC = 23005, XR_RECLEN = 23006,
  XR_READING = 23007, XR_NO_FIELDS = 23008, XR_READ_ERROR = 23012, XR_SEEK = 23019,
};

// Limits that read_header applies before any record is read: a dataset may have 50 descriptors and
// 5000 bytes per record, an extraction 4999 bytes per record with no upper limit on descriptors.
constexpr int kDatasetMaxFields = 50;
constexpr int kDatasetMaxRecord = 5000;
constexpr int kExtractionMaxRecord = 4999;

std::string msg(int n) { return get_msg(n); }

// The whole count of bytes, or what read gave first (0 at the end, -1 on error).
ssize_t read_full(int fd, void *to, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, static_cast<char *>(to) + got, n - got);
    // A signal may interrupt a read before bytes arrive; the read is repeated and the count in got
    // is kept.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // The end of the file ends the loop with the bytes so far, so the caller can tell a clean end
    // (0) from a record cut short.
    if (r == 0) break;
    got += std::size_t(r);
  }
  return ssize_t(got);
}

}  // namespace

const msg_default dataset_reader_messages[] = {
    {22005, "errno"},
    {22006, "can't open"},
    {22007, "error reading dataset header"},
    {22008, "invalid extraction header magic number"},
    {22009, "too many fields in data set"},
    {22010, "no fields in data set"},
    {22011, "record length invalid"},
    {22012, "Error reading"},
    {22016, "read error on extraction file"},
    {22020, "Error seeking in dataset"},
};
const std::size_t dataset_reader_message_count =
    sizeof dataset_reader_messages / sizeof dataset_reader_messages[0];

const msg_default extraction_reader_messages[] = {
    {23003, "Can't open extraction file"},
    {23004, "error reading extraction header"},
    {23005, "invalid extraction header magic number"},
    {23006, "data record length invalid"},
    {23007, "Error reading"},
    {23008, "No fields defined in extraction file"},
    {23012, "read error on extraction file"},
    {23019, "Seek error on extraction file"},
};
const std::size_t extraction_reader_message_count =
    sizeof extraction_reader_messages / sizeof extraction_reader_messages[0];

ExtractionReader::ExtractionReader(Kind kind, std::string program)
    : kind_(kind), program_(std::move(program)) {}

ExtractionReader::~ExtractionReader() { close_file(); }

void ExtractionReader::close_file() {
  if (fd_ >= 0) close(fd_);
  // The -1 makes a second call harmless, whether from the destructor or after read_record has met
  // the end.
  fd_ = -1;
}

void ExtractionReader::fail(const std::string& text) {
  // runner_fail does not return, so the descriptor is closed before it.
  close_file();
  runner_fail(text);
}

void ExtractionReader::seek_failed(long n) {
  // errno is taken first, since the message calls that follow may change it.
  int err = errno;
  if (kind_ == extraction) fail(msg(XR_SEEK));
  runner_message(msg(DS_SEEK) + " (" + msg(DS_ERRNO) + "=" + std::to_string(err) + ")");
  fail("rec_num=" + std::to_string(n) + ",reclen=" + std::to_string(header_.xh_reclen));
}

void ExtractionReader::add_fields(const extract_field& f) {
  extracted_field e;
  e.name = extract_field_name(f);
  e.occurs = f.xf_occurs;
  e.type = e.cur_type = f.xf_type;
  e.size = f.xf_size;
  e.letter = f.xf_letter;
  e.letter2 = f.xf_letter2;
  e.name2 = std::string(f.xf_name2, strnlen(f.xf_name2, kExtractName2Size));
  e.title = std::string(f.xf_title, strnlen(f.xf_title, kExtractTitleSize));
  if (kind_ == extraction) {
    e.offset = f.xf_offset;
    fields_.insert(fields_.begin(), e);
    return;
  }
  // A dataset gets one field per element: offset 10, size 4 and 3 occurrences give fields at 10,
  // 14 and 18, each still carrying occurs 3.
  for (int i = 0; i < f.xf_occurs; ++i) {
    e.offset = f.xf_offset + i * f.xf_size;
    fields_.push_back(e);
  }
}

// Since fail() does not return, each check may rely on those before it. On success the file stands
// just after the last descriptor, at record 0, which matches next_ = 0, so the first sequential
// read needs no seek.
void ExtractionReader::read_header(const std::string& path) {
  const bool ds = kind_ == dataset;
  path_ = path;
  fields_.clear();
  next_ = 0;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail(program_ + ": " + msg(ds ? DS_CANT_OPEN : XR_CANT_OPEN) + " '" + path + "'");
  unsigned char head[kExtractionHeaderSize];
  if (read_full(fd_, head, sizeof head) != ssize_t(sizeof head))
    fail(program_ + ": " + msg(ds ? DS_HEADER : XR_HEADER));
  header_ = decode_extraction_header(head);
  if (header_.xh_magic != kExtractionMagic) fail(msg(ds ? DS_MAGIC : XR_MAGIC));
  const int reclen = header_.xh_reclen;
  const std::string reclen_text =
      program_ + ": " + msg(ds ? DS_RECLEN : XR_RECLEN) + " (" + std::to_string(reclen) + ")";
  if (ds) {
    if (header_.xh_count > kDatasetMaxFields) fail(msg(DS_TOO_MANY));
    if (header_.xh_count <= 0) fail(msg(DS_NO_FIELDS));
  }
  // A zero length must be refused too, as read_at would take its empty read for the end of the
  // file.
  if (reclen <= 0 || reclen > (ds ? kDatasetMaxRecord : kExtractionMaxRecord)) fail(reclen_text);
  for (int i = 0; i < header_.xh_count; ++i) {
    unsigned char d[kExtractFieldSize];
    if (read_full(fd_, d, sizeof d) != ssize_t(sizeof d))
      fail(msg(ds ? DS_READING : XR_READING) + " '" + path + "'" + (ds ? "" : "\n"));
    extract_field f = decode_extract_field(d);
    // a column that does not lie inside the record would be copied from
    // outside it
    long end = long(f.xf_offset) + long(f.xf_occurs) * long(f.xf_size);
    // Three elements of 4 bytes at offset 10 end at 22, so a record length of 22 passes and 21 is
    // refused.
    if (f.xf_offset < 0 || f.xf_occurs < 1 || f.xf_size < 1 || end > reclen) fail(reclen_text);
    add_fields(f);
  }
  if (header_.xh_count < 1) fail(msg(XR_NO_FIELDS));
}

// Seeks only when n does not follow the record read last. With 2 descriptors and 20-byte records,
// record 3 starts at 12 + 320 + 60 = 392.
int ExtractionReader::read_at(long n, unsigned char *buffer) {
  const int reclen = header_.xh_reclen;
  if (n != next_ &&
      lseek(fd_, extraction_record_offset(header_.xh_count, reclen, n), SEEK_SET) < 0)
    seek_failed(n);
  ssize_t got = read_full(fd_, buffer, std::size_t(reclen));
  if (got == 0) return 0;
  if (got != reclen)
    fail(program_ + ": " + msg(kind_ == dataset ? DS_READ_ERROR : XR_READ_ERROR));
  next_ = n + 1;
  return int(got);
}

int ExtractionReader::read_record(unsigned char *buffer) {
  if (fd_ < 0) return 0;
  long n = next_;
  if (sorted_) {
    n = sort_read_next();
    if (n < 0) {
      close_file();
      return 0;
    }
  }
  // A positive xh_records caps the reading; with 0, the value korsql writes, the end is found by
  // reading.
  if (header_.xh_records > 0 && n >= header_.xh_records) {
    close_file();
    return 0;
  }
  int got = read_at(n, buffer);
  if (got == 0) close_file();
  return got;
}

// The key buffer must hold the sum of the span sizes: spans {4,2} and {10,3} give a 5-byte key of
// bytes 4-5 and 10-12. Unlike read_record, the end leaves the file open, because the sorted
// records are still to be read from it.
int ExtractionReader::sort_key(int32_t n, unsigned char *buffer, unsigned char *key,
                               const std::vector<sort_key_span>& spans) {
  if (fd_ < 0 || (header_.xh_records > 0 && n >= header_.xh_records)) return 0;
  if (read_at(n, buffer) == 0) return 0;
  int length = 0;
  for (const sort_key_span& s : spans) {
    std::memcpy(key + length, buffer + s.offset, std::size_t(s.size));
    length += s.size;
  }
  return length;
}

}  // namespace kor::sql
