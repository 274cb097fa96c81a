// DEFINE and the field clauses: PICTURE, TYPE, LIKE, OCCURS, the case and
// justify flags, the database column name and the drill-back text, and
// the type word, letter and size they give a field.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/units/modes.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace F = optab::field;

constexpr std::uint16_t kCaseFlags = 0x0007;  // UPPER-CASE, LOWER-CASE, RIGHT-JUSTIFY
constexpr std::uint16_t kUpper = 0x0001, kLower = 0x0002, kJustify = 0x0004;
constexpr type_word kColourType = 0x20A0;
constexpr type_word kKeepKind = 0x87FF;  // a type word without its kind bits

// The clauses of one field as they are read.
struct Clauses {
  std::uint32_t field = 0;
  std::string name;
  bool local = false;
  bool have_type = false;
  type_word type = 0;
  char letter = 0;
  int occurs = 0;
  std::uint16_t flags = 0;
  bool skipped = false;  // a clause skipped the rest of the statement
  bool refused = false;  // a PICTURE was refused (no further word on the type)
};

// TYPE words and their letters.
struct TypeWord {
  std::uint32_t token;
  char letter;
};
const TypeWord kTypeWords[] = {
    {VERB_ALPHA, 'A'},     {VERB_STRING, 'S'},    {VERB_NUMERIC, 'N'},
    {VERB_MONEY, 'N'},     {VERB_ZONED, 'Z'},     {VERB_PACKED, 'P'},
    {VERB_FLOAT, 'F'},     {VERB_BOOLEAN, 'B'},   {VERB_DATE, 'D'},
    {VERB_TIME, 'T'},      {VERB_DATE_TIME, 'J'}, {VERB_LOCAL_DATE_TIME, 'L'},
    {VERB_BLOB, 'X'},
};

// The type word a letter gives when no PICTURE or LIKE gave one.
type_word letter_default(char letter) {
  switch (letter) {
    case 'A': case 'S': return 0x0028;
    case 'B': return TW_ONE_DIGIT;
    case 'D': return TW_DATE;
    case 'J': case 'L': case 'T': return TW_SECONDS;
    case 'X': return TW_ONE_CHAR;
    case 'Z': return 0x15C4;
    case 'F': return 0x45C4;
    case 'P': return 0x0DC4;
    default: return 0x25C4;  // N: signed, 14 integer digits, 4 decimals
  }
}

// The kind bits that the letters Z, F and P force on a given type.
type_word letter_kind(char letter) {
  switch (letter) {
    case 'Z': return TW_ZONED;
    case 'F': return TW_FLOAT;
    case 'P': return TW_SORTABLE;
    default: return 0;
  }
}

// An optional IS (or ARE) before a clause's value: the value's token.
std::uint32_t value_token() {
  std::uint32_t c = get_token();
  if (c == VERB_IS) c = get_token();
  return c;
}

// A word that belongs to what follows rather than to a failed clause.
void hold_if_keyword(std::uint32_t c) {
  if (c == TOK_EOF || is_statement(c) || (c & lex_masks.clause)) hold_token();
}

void picture_clause(Clauses& cl) {
  type_word t = 0;
  int r = parse_picture(nullptr, &t, true);
  if (r < 0) {
    cl.refused = true;
    return;
  }
  if (cl.have_type) {
    error_num(41);
    return;
  }
  if (r == 1) {
    error_num(42);
    cl.refused = true;
    return;
  }
  cl.type = t;
  cl.have_type = true;
}

void type_clause(Clauses& cl) {
  std::uint32_t c = value_token();
  if (c == VERB_STRING) consume_token();  // also a statement word
  if (c == VERB_COLOUR) {
    if (cl.letter) {
      error_num(41);
      return;
    }
    cl.letter = 'N';
    cl.type = kColourType;
    cl.have_type = true;
    return;
  }
  for (const TypeWord& w : kTypeWords) {
    if (w.token != c) continue;
    if (cl.letter)
      error_num(41);
    else
      cl.letter = w.letter;
    return;
  }
  error_num(43);
  hold_if_keyword(c);
}

int like_clause(Clauses& cl) {
  if (get_token() != TOK_NAME) {
    error_num(13);
    skip_statement();
    return -1;
  }
  std::string other = token.text;
  if (cl.have_type || cl.letter || cl.flags) {
    error_num(41);
    return 0;
  }
  if (names_match(other, cl.name)) {
    error_str("Field defined as itself", other);
    return 0;
  }
  DictField d;
  if (std::uint32_t src = find_program_field(other)) {
    d.id = rec_get(src, F::dict_id);
    d.dict = static_cast<int>(rec_get(src, F::def_dict));
    d.type = static_cast<type_word>(rec_get(src, F::type));
    d.letter = static_cast<char>(rec_get(src, F::letter));
    d.occurs = static_cast<int>(rec_get(src, F::occurs));
    d.flags = static_cast<std::uint16_t>(rec_get(src, F::flags));
  } else if (!dictionary_field_by_name(other, d)) {
    diag.lookup_name = other;
    error_num(16);
    skip_statement();
    return -1;
  }
  rec_set(cl.field, F::dict_id, d.id);
  rec_set(cl.field, F::def_dict, static_cast<std::uint32_t>(d.dict) & 0xFFFF);
  cl.type = d.type;
  cl.letter = d.letter;
  cl.have_type = true;
  if (!cl.occurs) cl.occurs = d.occurs;
  cl.flags = static_cast<std::uint16_t>(d.flags & kCaseFlags);
  return 0;
}

void occurs_clause(Clauses& cl) {
  std::uint32_t c = get_token();
  double v = token.value;
  if (c == TOK_NUMBER && v >= 1 && v <= kOccursMax && v == static_cast<int>(v)) {
    cl.occurs = static_cast<int>(v);
  } else {
    error_num(78);
    hold_if_keyword(c);
    return;
  }
  if (get_token() != VERB_TIMES) hold_token();
}

void case_clause(Clauses& cl, std::uint16_t set, std::uint16_t other) {
  if (cl.flags & other) {
    cl.flags &= static_cast<std::uint16_t>(~other);
    warning_num(118);
  }
  cl.flags |= set;
}

// DB-COLUMN-NAME and DRILL-BACK: a literal into the record's field.
void literal_clause(Clauses& cl, L::Field f) {
  std::uint32_t c = value_token();
  if (c != TOK_ALPHA) {
    error_num(0);
    hold_if_keyword(c);
    return;
  }
  if (rec_get(cl.field, f)) {
    error_num(41);
    return;
  }
  rec_set(cl.field, f, op_offset(op_savetext(token.text)));
}

void use_name_clause(Clauses& cl) {
  if (rec_get(cl.field, F::column)) {
    error_num(41);
    return;
  }
  rec_set(cl.field, F::column, rec_get(cl.field, F::name));
}

// One clause: 1 when the word is no field clause, -1 when the statement
// was skipped, else 0.
int field_clause(Clauses& cl, std::uint32_t c) {
  switch (c) {
    case VERB_PICTURE: picture_clause(cl); return 0;
    case VERB_TYPE: type_clause(cl); return 0;
    case VERB_LIKE: return like_clause(cl);
    case VERB_OCCURS: occurs_clause(cl); return 0;
    case VERB_UPPER_CASE: case_clause(cl, kUpper, kLower); return 0;
    case VERB_LOWER_CASE: case_clause(cl, kLower, kUpper); return 0;
    case VERB_RIGHT_JUSTIFY: cl.flags |= kJustify; return 0;
    case VERB_DB_COLUMN_NAME: literal_clause(cl, F::column); return 0;
    case VERB_USE_NAME_IN_DB: use_name_clause(cl); return 0;
    case VERB_DRILL_BACK: literal_clause(cl, F::drill_back); return 0;
    default: return 1;
  }
}

// The end of the clauses: the type word, letter and size.
void finish_field(Clauses& cl) {
  bool report = !cl.skipped;
  type_word t = cl.type;
  char letter = cl.letter;
  if (letter && cl.have_type) {
    if (type_word kind = letter_kind(letter)) t = static_cast<type_word>((t & kKeepKind) | kind);
    if (!type_matches(letter, t) && report) error_num(44);
  } else if (letter) {
    t = letter_default(letter);
  } else if (cl.have_type) {
    letter = tw_numeric(t) ? TL_NUMBER : TL_ALPHA;
  } else {
    letter = TL_ALPHA;
    if (report && !cl.refused) error_str("PICTURE/TYPE missing", cl.name);
  }
  if ((cl.flags & kCaseFlags) && tw_numeric(t) && report) error_num(41);
  int occurs = cl.occurs ? cl.occurs : 1;
  int size = value_size(t);
  if (static_cast<long>(size) * occurs > kFieldStorageMax) {
    if (report) error_num(79);
    size = 0;
  }
  rec_set(cl.field, F::type, t);
  rec_set(cl.field, F::letter, static_cast<unsigned char>(letter));
  rec_set(cl.field, F::occurs, static_cast<std::uint32_t>(occurs));
  rec_set(cl.field, F::elem_size, static_cast<std::uint32_t>(size));
  rec_set(cl.field, F::flags, cl.flags);
}

}  // namespace

std::uint32_t new_field_record(const std::string& name, std::uint16_t origin) {
  unsigned char *r = op_alloc(F::size);
  std::uint32_t field = op_offset(r);
  rec_set(field, F::name, op_offset(op_savename(name)));
  unsigned char *h = op_start();
  std::uint32_t number = L::get_raw(h, L::header::field_count);
  L::put(h, L::header::field_count, number + 1);
  rec_set(field, F::number, number);
  rec_set(field, F::dict_id, 0xFFFF);
  rec_set(field, F::origin, origin);
  rec_set(field, F::def_dict, 0xFFFF);
  return field;
}

bool is_field_clause(std::uint32_t code) {
  switch (code) {
    case VERB_PICTURE: case VERB_TYPE: case VERB_LIKE: case VERB_OCCURS: case VERB_UPPER_CASE:
    case VERB_LOWER_CASE: case VERB_RIGHT_JUSTIFY: case VERB_DB_COLUMN_NAME:
    case VERB_USE_NAME_IN_DB: case VERB_DRILL_BACK:
      return true;
    default:
      return false;
  }
}

std::uint32_t define_field(const std::string& field_name_text, bool local) {
  std::string name = field_name_text;
  if (check_name(name)) error_num(39);
  Clauses cl;
  cl.name = name;
  cl.local = local;
  cl.field = new_field_record(name, local ? F::origin_local : F::origin_program);
  if (!local) {
    append_program_field(cl.field);
    cache_field(cl.field);
    DictField in_dictionary;
    if (dictionary_field_by_name(name, in_dictionary)) {
      diag.lookup_name = name;
      warning_num(33);
    }
  }
  if (find_mode(name)) warning_str("Potential conflict between field and mode of same name", name);
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c) || !(c & (lex_masks.clause | lex_masks.function))) {
      hold_token();
      break;
    }
    int r = field_clause(cl, c);
    if (r < 0) {
      cl.skipped = true;
      break;
    }
    if (r == 0) continue;
    if (local) {
      hold_token();  // a clause of the enclosing header
      break;
    }
    error_num(5);
  }
  finish_field(cl);
  return cl.field;
}

namespace {
// DEFINE, FIELD and FIELDS are one statement word.
StatementRegistrar define_statement("define", compile_define_field);
}  // namespace

int compile_define_field() {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c != TOK_NAME) {
      error_num(39);
      return skip_statement();
    }
    std::string name = token.text;
    if (find_program_field(name)) {
      error_num(40);
      define_field(name, true);  // its clauses are read, the record is not linked
      continue;
    }
    define_field(name, false);
  }
}

}  // namespace kor
