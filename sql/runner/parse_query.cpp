// The statement word of an enquiry.
#include "sql/runner/parse_query.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verb_codes.h"
#include "sql/runner/sql_messages.h"

namespace kor::sql {

namespace {

// Statements of SQL that enquiries do not run.
constexpr std::uint32_t kOtherStatements[] = {
    VERB_ALTER,  VERB_CHECK,  VERB_DATA_BASE, VERB_DROP,  VERB_GRANT,  VERB_INFO,
    VERB_LOAD,   VERB_RECOVER, VERB_RENAME,   VERB_REPAIR, VERB_REVOKE, VERB_START,
    VERB_UNLOAD, VERB_CREATE, VERB_LOCK,      VERB_BEGIN, VERB_COMMIT, VERB_CLOSE,
    VERB_UNLOCK,
};

constexpr std::uint32_t kEnquiryStatements[] = {VERB_SELECT, VERB_INSERT, VERB_UPDATE,
                                                VERB_DELETE};

template <std::size_t N>
bool one_of(std::uint32_t code, const std::uint32_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Every token up to the end of the text.
void read_to_end() {
  while (get_token() != TOK_EOF) consume_token();
}

}  // namespace

query_header *parse_query() {
  std::uint32_t code = get_token();
  std::string word = token.text;
  int line = token.line;
  consume_token();
  if (one_of(code, kEnquiryStatements)) {
    read_to_end();
    token.line = line;  // the message is about the statement word
    error_str(get_msg(MSG_NOT_IMPLEMENTED), word);
  } else if (one_of(code, kOtherStatements)) {
    error_str(get_msg(MSG_NOT_IMPLEMENTED), word);
  } else {
    error_str(get_msg(MSG_STATEMENT_REQUIRED), word);
  }
  return nullptr;
}

}  // namespace kor::sql
