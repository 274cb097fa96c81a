// korsql's writer of the extraction file and its work files.
#include "sql/runner/rows/extraction_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/rows/extraction_file.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

constexpr const char *kKeptExtraction = "Sextract";

[[noreturn]] void cant_create(const std::string& name, int err) {
  work_file_fail(get_msg(MSG_CANT_CREATE), name, err);
}

// A new work file in the temporary directory: its descriptor; the name in h's member.
int create_work_file(const char *prefix, char *&name) {
  std::string made;
  int fd = temp_file_open("", prefix, "", made);
  if (fd < 0) cant_create(temp_dir() + "/" + prefix, errno);
  name = bss_savestr(made.c_str());
  return fd;
}

// Clearing both members lets a second call find nothing to do. A descriptor of 0 stands for "not
// open" here, and with remove false the name is forgotten while the file stays.
void close_and_remove(int16_t& fd, char *&name, bool remove) {
  if (fd > 0) close(fd);
  fd = 0;
  if (name && remove) unlink(name);
  name = nullptr;
}

// The row laid out and its two buffers; a row past 32767 bytes is refused.
void lay_out(query_header *h) {
  int length = lay_out_row(h);
  // The header and the descriptors hold lengths and offsets in signed 16-bit words, so a longer
  // row could not be described.
  if (length > kMaxOutputRow) {
    runner_message(std::string("*** ") + get_msg(MSG_MISC_ERROR) + " ***");
    runner_fail(std::string("Output row too long") + " " + std::to_string(length));
  }
  // A row laid out again keeps the buffers it already has.
  if (!h->h_outbuf) h->h_outbuf = static_cast<unsigned char *>(bss_alloc(std::size_t(h->h_rowsize) + 1));
  if (!h->h_prev_outbuf)
    h->h_prev_outbuf = static_cast<unsigned char *>(bss_alloc(std::size_t(h->h_rowsize) + 1));
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a result of 0
// is treated as a failure, which also keeps the loop from spinning.
void write_all(int fd, const unsigned char *bytes, std::size_t size, const char *name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      work_file_fail(get_msg(MSG_ERROR_WRITING), name, errno);
    done += std::size_t(n);
  }
}

std::vector<unsigned char> header_bytes(const query_header *h) {
  std::vector<extract_field> fields;
  // The walk ends at the first entry without F_SELECTED, so the selected columns have to stand at
  // the front of the list. Two columns give 12 + 2 * 160 = 332 bytes.
  for (const query_field *f = h->h_selected; f && (f->f_flags & F_SELECTED); f = f->f_selected)
    fields.push_back(make_extract_field(f->f_name, f->f_occurs, f->f_type, f->f_size,
                                        f->f_letter, (f->f_flags & F_CALCULATED) ? 0 : f->f_letter2,
                                        f->f_outoff, f->f_title));
  extraction_header x;
  x.xh_count = int16_t(fields.size());
  x.xh_reclen = h->h_xtrsize;
  std::vector<unsigned char> out(kExtractionHeaderSize + fields.size() * kExtractFieldSize);
  encode_extraction_header(x, out.data());
  for (std::size_t i = 0; i < fields.size(); ++i)
    encode_extract_field(fields[i], out.data() + kExtractionHeaderSize + i * kExtractFieldSize);
  return out;
}

}  // namespace

void open_sort_file(query_header *h) {
  // h_sorted counts as well, because sort_output moves the list there from h_order.
  if (!h->h_order && !h->h_sorted) return;
  if (h->h_sortfd > 0) close(h->h_sortfd);
  // The member holds -1 until the new file exists, so that an end of the run in between does not
  // close the old descriptor twice.
  h->h_sortfd = -1;
  if (h->h_sortname) unlink(h->h_sortname);
  h->h_sortfd = int16_t(create_work_file("SS", h->h_sortname));
}

void write_extraction_header(query_header *h, bool keep_in_cwd) {
  lay_out(h);
  open_sort_file(h);
  if (h->h_flags & H_INSERT) return;
  int fd;
  if (keep_in_cwd) {
    // the kept copy replaces an old one, never a file a link points to
    unlink(kKeptExtraction);
    // O_EXCL makes the open fail if the name has come back since the unlink; mode 0600 gives
    // access to the owner alone.
    fd = open(kKeptExtraction, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) cant_create(kKeptExtraction, errno);
    h->h_xtrname = bss_savestr(kKeptExtraction);
  } else {
    fd = create_work_file("SE", h->h_xtrname);
  }
  // Descriptor and name are both set before the first write, so a failing write can name the file
  // and close_extraction_files can find it.
  h->h_fd = int16_t(fd);
  std::vector<unsigned char> header = header_bytes(h);
  write_all(fd, header.data(), header.size(), h->h_xtrname);
}

void open_subquery_files() {
  if (!first_header) return;
  // Starts after first_header, whose file write_extraction_header makes. No header is written
  // here, so row n lies at n * h_xtrsize, as subquery_row expects.
  for (query_header *h = first_header->h_headers; h; h = h->h_headers) {
    h->h_fd = int16_t(create_work_file("SE", h->h_xtrname));
    lay_out(h);
  }
}

namespace {

// The main query's rows not yet written, and the block being written.
constexpr std::size_t kRowBlock = 64 * 1024;
std::vector<unsigned char> gathered, writing;

}  // namespace

void append_row(query_header *h) {
  std::size_t n = std::size_t(h->h_xtrsize);
  // A query without an open file drops its rows here without an error.
  if (!h->h_xtrname || h->h_fd <= 0) return;
  if (h != first_header) {
    write_all(h->h_fd, h->h_outbuf, n, h->h_xtrname);
    return;
  }
  // Flushing before the insert keeps the block within 65536 bytes: with 1000-byte rows, 65 are
  // gathered and the 66th goes into a new block.
  if (gathered.size() + n > kRowBlock) flush_rows();
  gathered.insert(gathered.end(), h->h_outbuf, h->h_outbuf + n);
}

void flush_rows() {
  if (gathered.empty()) return;
  // a failed write ends the run, whose end comes here again: with the
  // rows taken out first it finds nothing more to write
  writing.swap(gathered);
  if (first_header && first_header->h_fd > 0)
    write_all(first_header->h_fd, writing.data(), writing.size(), first_header->h_xtrname);
  writing.clear();
}

void close_main_extraction_file() {
  if (!first_header) return;
  flush_rows();
  if (first_header->h_fd > 0) close(first_header->h_fd);
  // h_xtrname is kept, so that close_extraction_files can still delete the file.
  first_header->h_fd = 0;
}

void close_extraction_files(bool keep) {
  if (!first_header) return;
  // The gathered rows need the descriptor that the loop below closes.
  flush_rows();
  for (query_header *h = first_header; h; h = h->h_headers) {
    close_and_remove(h->h_fd, h->h_xtrname, h != first_header || !keep);
    if (h->h_sortfd < 0) h->h_sortfd = 0;
    close_and_remove(h->h_sortfd, h->h_sortname, true);
    h->h_sortfd = -1;
  }
}

}  // namespace kor::sql
