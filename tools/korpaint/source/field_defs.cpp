// Fields defined in code (DEFINE FIELD, an OBJECT's RECORD, a header's
// LOCAL FIELD) with their OCCURS, PICTURE, TYPE and LIKE clauses, and the
// type of a name: defined in code, held by a dictionary, or unknown.
#include "compiler/objects/dict_reader.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/verb_codes.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::FieldDef;
using paint::scan_state;

namespace {

// Turns field definitions into FieldDef records and finds the type that belongs to a name.
// add_field_definition starts with the name as the current token, lets read_field_clauses gather
// the clauses, and append_definition decides whether the result joins the list. The list loops end
// by pushing back the first token they cannot use, so the caller reads it next. lookup_field
// answers twice, in its return value and in the shared statement(), which is why LIKE has to save
// and restore that state.
constexpr int kErrClause = 41, kErrType = 43;

char type_letter(const std::string& word) {
  static const struct {
    const char *word;
    char letter;
  } kTypes[] = {{"alpha", 'A'},   {"boolean", 'B'}, {"date", 'D'},    {"float", 'F'},
                {"floating", 'F'}, {"money", '1'},  {"decimal", 'N'}, {"number", 'N'},
                {"numeric", 'N'}, {"time", 'T'},    {"zoned", 'Z'},   {"date_time", 'J'},
                {"gmt_date_time", 'J'}, {"string", 'S'}};
  for (const auto& t : kTypes)
    if (word == t.word) return t.letter;
  return 0;
}

// TYPE [IS] t.
void parse_type_clause(FieldDef& f) {
  optional_word(VERB_IS);
  next_token();
  char letter = type_letter(scan_state().text);
  // An unknown type word is reported and used up, and the definition keeps the letter it had.
  if (!letter) {
    paint::paint_error(kErrType, scan_state().text);
    return;
  }
  f.letter = letter;
}

bool field_clause(uint32_t c) {
  return c == VERB_OCCURS || c == VERB_PIC || c == VERB_TYPE || c == VERB_LIKE;
}

// The clauses of one definition; false when the definition is dropped.
bool read_field_clauses(FieldDef& f, bool& occurs_given) {
  for (;;) {
    uint32_t c = next_token();
    if (c == VERB_OCCURS) {
      c = next_token();
      int n = 1;
      // A name may stand in place of the number and leaves n at 1. OCCURS 12 gives 12, while
      // OCCURS 0 is out of range and drops the whole definition.
      if (!is_name_token(c) && !whole_number(c, 1, 32767, n)) {
        paint::paint_error(kErrClause, scan_state().text);
        skip_to_statement();
        return false;
      }
      f.occurs = n;
      occurs_given = true;
      optional_word(VERB_TIMES);
    } else if (c == VERB_PIC) {
      if (parse_picture_clause() == 0) f.type = statement().picture_type;
    } else if (c == VERB_TYPE) {
      parse_type_clause(f);
    } else if (c == VERB_LIKE) {
      if (!is_name_token(next_token())) continue;
      // lookup_field overwrites letter, type, occurs and flags of the current statement, so they
      // are copied here and put back once the found values have been taken.
      StatementState saved = statement();
      paint::FieldType t = lookup_field(scan_state().text);
      StatementState& s = statement();
      if (t.found) {
        f.letter = s.letter;
        f.base_letter = s.letter;
        f.type = s.type;
        f.dict_flag = (t.flags & OF_DEFINED) ? 0 : 1;
        // An OCCURS already read wins over the one LIKE brings: OCCURS 5 LIKE x stays 5 even if x
        // occurs 3 times. Written the other way round, the later OCCURS overwrites the 3.
        if (!occurs_given) f.occurs = s.occurs_found;
      }
      statement() = saved;
    } else {
      paint::push_back_token();
      return true;
    }
  }
}

void append_definition(std::vector<FieldDef>& list, FieldDef& f) {
  // A definition left with neither a letter nor a type word is not added, so a caller that needs
  // its index must check whether the list grew.
  if (f.letter == 0 && f.type == 0) return;
  if (f.occurs < 1) f.occurs = 1;
  paint::default_field_type(f);
  list.push_back(f);
}

}  // namespace

void add_field_definition(std::vector<FieldDef>& list, bool in_define) {
  FieldDef f;
  f.name = scan_state().text.substr(0, paint::kFieldNameMax);
  // Name and line are taken before the next token is read, since reading on replaces the scanner's
  // state.
  f.line = pass().file_pass ? scan_state().line : current_line_number();
  bool occurs_given = false;
  if (in_define) {
    uint32_t c = next_token();
    // A word in capitals after the name is used up and presets the same letter and type word that
    // lookup_field gives an unknown name; clauses after it can still change them.
    if (c == paint::TOK_WORD && scan_state().capitals) {
      f.letter = 'N';
      f.type = 0x4020;
    } else if (!field_clause(c)) {
      skip_to_statement();
      return;
    } else {
      paint::push_back_token();
    }
  }
  if (!read_field_clauses(f, occurs_given)) return;
  append_definition(list, f);
}

void define_fields(int flag) {
  std::vector<FieldDef> scratch;
  // With a flag the definitions are read into a list that is thrown away: the scanner moves past
  // them and the file's list gains no second copy.
  std::vector<FieldDef>& list = flag ? scratch : tables().defined;
  for (;;) {
    uint32_t c = next_token();
    if (c == VERB_FIELD) continue;
    if (!is_name_token(c)) break;
    add_field_definition(list, true);
  }
  paint::push_back_token();
}

void define_local_fields(ScreenEntry& e, int flag) {
  std::vector<FieldDef> scratch;
  std::vector<FieldDef>& list = flag ? scratch : e.local_fields;
  for (;;) {
    uint32_t c = next_token();
    if (c == VERB_IS) continue;
    if (!is_name_token(c)) break;
    add_field_definition(list, false);
  }
  paint::push_back_token();
}

int parse_picture_clause() {
  StatementState& st = statement();
  paint::ScanState& s = scan_state();
  // Picture mode is set only for a token still to be scanned. Assigning the flags while a token is
  // pushed back would wipe the push-back mark and lose that token.
  if (!(s.flags & paint::TOK_PUSH_BACK)) s.flags = paint::kPictureMode;
  uint32_t c = paint::scan_paint_token();
  if (c == paint::TOK_END || is_statement_word(c)) {
    paint::push_back_token();
    st.picture_invalid = true;
    st.picture_type = 0;
    return -1;
  }
  // Only the kept text is cut at 49 characters; the type below comes from the whole picture.
  st.picture = s.text.substr(0, 49);
  Picture pic;
  if (scan_picture(s.text, pic) == kPictureMalformed) {
    st.picture_invalid = true;
    st.picture_type = 0;
    return -1;
  }
  st.picture_invalid = false;
  st.picture_type = pic.type;
  return 0;
}

paint::FieldType lookup_field(const std::string& name) {
  StatementState& s = statement();
  paint::FieldType r;
  // Stored names are cut to the same length, so a longer name matches only when it is cut here
  // too.
  std::string key = name.substr(0, paint::kFieldNameMax);
  auto take = [&](const FieldDef& f) {
    s.letter = f.letter;
    s.base_letter = f.base_letter;
    s.type = f.type;
    s.occurs_found = f.occurs;
    s.flags |= OF_DEFINED;
    r.letter = f.letter;
    r.type = f.type;
    r.flags = OF_DEFINED;
    r.found = true;
  };
  // A screen's local fields come first and hide file definitions of the same name. Within a list
  // the first match wins.
  if (ScreenEntry *e = current_entry(); e && !pass().file_pass) {
    for (const FieldDef& f : e->local_fields)
      if (f.name == key) {
        take(f);
        return r;
      }
  }
  for (const FieldDef& f : tables().defined)
    if (f.name == key) {
      take(f);
      return r;
    }
  DictField d;
  if (read_field_by_name(-1, key, d)) {
    s.letter = d.letter;
    s.base_letter = d.letter;
    s.type = d.type;
    s.occurs_found = d.occurs > 0 ? d.occurs : 1;
    r.letter = d.letter;
    r.type = d.type;
    r.flags = 0;
    r.found = true;
    return r;
  }
  // An unknown name still leaves a usable type in the statement, marked OF_UNKNOWN. The bit is
  // added to the flags already there, so the section bits survive.
  s.letter = 'N';
  s.type = 0x4020;
  s.base_letter = 0;
  s.occurs_found = 1;
  s.flags |= OF_UNKNOWN;
  return r;
}

}  // namespace kor::korpaint
