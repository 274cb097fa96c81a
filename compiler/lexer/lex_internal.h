// What the lexer's files share: the line cursor and the line sources.
#pragma once
#include <string>

#include "compiler/lexer/lexer.h"

namespace kor {

// Reads lines of a preprocessed file (or of a text in memory) in blocks:
// each line without its LF and a CR before it; at most kLineMax
// characters are kept, the rest is read and dropped.
class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  int open_file(const std::string& path);  // 0, or -1 with errno
  void open_text(const std::string& text);
  void close();
  bool is_open() const { return fd_ >= 0 || text_mode_; }
  // 1 and the line (too_long set when characters were dropped), 0 at the end.
  int next(std::string& line, bool& too_long);

 private:
  bool fill();
  int fd_ = -1;
  bool text_mode_ = false;
  std::string text_;
  std::size_t text_pos_ = 0;
  char block_[512];
  std::size_t have_ = 0, pos_ = 0;
  bool end_ = false;
};

struct LexCursor {
  std::string buf;        // the current line, without its LF
  std::size_t pos = 0;    // next character to scan
  int line_no = 0;        // number of the line in buf
  bool exhausted = false; // the end of the file was reached
  LineSource source;      // the source of further lines
};

extern LexCursor lex_cursor;

// Next line into the cursor: 1, 0 at the end of the file, -1 at the end of
// a pushed text.
int lex_next_line();

// Classify a scanned word; may read a further token (translate).  Sets
// token.code and token.state.
void lex_classify_word(bool raw, bool overflow);

}  // namespace kor
