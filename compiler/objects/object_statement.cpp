// The OBJECT statement: a file the dictionary does not describe, or one
// LIKE another object, with its type, file name, separator, version, join
// and rowid options, its RECORD of fields and its KEYs.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"
#include "compiler/objects/objects_internal.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace O = optab::object;
namespace R = optab::record_field;
namespace K = optab::key;
namespace F = optab::field;

// Column names that agree in their first 16 characters count as the same column.
constexpr int kColumnCompared = 16;

// What the clauses of one OBJECT statement have said.
struct ObjectClauses {
  std::uint32_t object = 0;
  std::uint32_t like = 0;      // a program object named by LIKE
  // These are only noted while clauses are read; end_object applies them, so their place in the
  // statement does not matter.
  bool no_rowid = false, no_joins = false, field_joins = false;
  // Set when a RECORD clause has skipped the rest of the statement; end_object is then not run.
  bool skipped = false;
};

struct FileType {
  std::uint32_t word;
  char letter;
};
// Case matters in the letters: T and t are two different types.
const FileType kFileTypes[] = {
    {VERB_INDEXED, 'I'},         {VERB_MEMORY, 'M'},   {VERB_SEQUENTIAL, 'S'},
    {VERB_DB_SEQUENTIAL, 'D'},   {VERB_TEXT, 'T'},     {VERB_FIXED_LENGTH_TEXT, 't'},
    {VERB_CSV, 'P'},             {VERB_EXTERNAL, 'E'}, {VERB_PIPE, 'N'},
    {VERB_C_ISAM_DAT, 'C'},
};

// These types must end up with at least one key, and end_object refuses keys on the others.
bool keyed_type(char t) { return t == 'I' || t == 'M'; }

// IS or ARE before a value is optional and is passed over.
std::uint32_t value_token() {
  std::uint32_t c = get_token();
  if (c == VERB_IS || c == VERB_ARE) c = get_token();
  return c;
}

// A word that belongs to what follows rather than to a failed clause.
void hold_if_keyword(std::uint32_t c) {
  if (c == TOK_EOF || is_statement(c) || (c & lex_masks.clause)) hold_token();
}

// An unknown word is reported and leaves the type as it was.
void type_clause(ObjectClauses& cl) {
  std::uint32_t c = value_token();
  for (const FileType& t : kFileTypes) {
    if (t.word != c) continue;
    rec_set(cl.object, O::file_type, static_cast<unsigned char>(t.letter));
    // Keys taken over or given before this clause are dropped with the change to a keyless type. A
    // KEY clause after it is still reported by end_object.
    if (!keyed_type(t.letter)) rec_set(cl.object, O::keys, 0);
    return;
  }
  error_num(43);
  hold_if_keyword(c);
}

void file_clause(ObjectClauses& cl) {
  std::uint32_t c = value_token();
  if (c != TOK_ALPHA) {
    error_num(8);
    hold_if_keyword(c);
    return;
  }
  rec_set(cl.object, O::file_name, op_offset(op_savetext(token.text)));
}

// SEPARATOR and VERSION: one character.
void character_clause(ObjectClauses& cl, optab::Field f) {
  std::uint32_t c = value_token();
  if (c != TOK_ALPHA) {
    error_num(8);
    hold_if_keyword(c);
    return;
  }
  // An empty text is refused as well as a longer one.
  if (token.text.size() != 1) {
    error_num(68);
    return;
  }
  rec_set(cl.object, f, static_cast<unsigned char>(token.text[0]));
}

// A repeated or contradicting option is reported but still noted.
void once(bool& given, bool conflict) {
  if (given || conflict) error_num(41);
  given = true;
}

// The copy gets the attributes, a buffer of its own and new record entries that point to the same
// fields. Keys are left to end_object, because a later TYPE or KEY clause decides whether they are
// wanted.
void copy_program_object(ObjectClauses& cl, std::uint32_t like) {
  std::uint32_t o = cl.object;
  // The dictionary and its object id are copied too, so a copy of a dictionary object can still
  // load its record and keys from there.
  for (optab::Field f : {O::file_name, O::file_type, O::record_size, O::version_char, O::separator,
                         O::dict_id, O::dictionary, O::dict_flag})
    rec_set(o, f, rec_get(like, f));
  // Only the bits in flags_kept pass to the copy; the others tell how the program uses the
  // original.
  set_object_flags(o, static_cast<std::uint16_t>(rec_get(like, O::flags) & O::flags_kept));
  rec_set(o, O::like, like);
  if (std::uint32_t size = rec_get(like, O::record_size)) give_record_buffer(o, size);
  std::uint32_t last = 0;
  for (std::uint32_t e = rec_get(like, O::record); e; e = rec_get(e, R::next_field))
    last = add_record_field(o, rec_get(e, R::field), rec_get(e, R::offset), last);
  cl.like = like;
}

void like_clause(ObjectClauses& cl) {
  // A buffer shows that a RECORD or an earlier LIKE has already given the layout.
  if (rec_get(cl.object, O::buffer)) error_num(41);
  if (get_token() != TOK_NAME) {
    error_num(11);
    hold_if_keyword(token.code);
    return;
  }
  std::string name = token.text;
  if (std::uint32_t like = program_object(name)) {
    // The object is in the list before its clauses are read, so its own name is found here and has
    // to be turned away.
    if (like == cl.object)
      error_str("Defining object as itself", name);
    else
      copy_program_object(cl, like);
    return;
  }
  DictObject rec;
  if (!read_object_by_name(name, rec)) {
    diag.lookup_name = name;
    error_num(15);
    return;
  }
  // This overwrites the file name and type given by clauses before LIKE, while clauses after it
  // replace the dictionary's values. Keys are loaded at once, unlike those of a program object.
  load_object_info(cl.object, rec);
}

// Whether another field of the record already uses the column name.
bool column_in_use(std::uint32_t object, std::uint32_t field) {
  std::string column = text_at(rec_get(field, F::column));
  for (std::uint32_t e = rec_get(object, O::record); e; e = rec_get(e, R::next_field)) {
    std::uint32_t other = rec_get(e, R::field);
    // The caller has already added the field to the record, so it must not be compared with
    // itself. Fields without a column name cannot clash.
    if (other == field || !rec_get(other, F::column)) continue;
    if (text_at(rec_get(other, F::column)).compare(0, kColumnCompared, column, 0, kColumnCompared) == 0)
      return true;
  }
  return false;
}

// One name of a RECORD clause: its field, or 0 when it is skipped; -1 in
// *skip when the statement was skipped.
std::uint32_t record_field_named(const std::string& name, bool& skip) {
  std::uint32_t field = find_program_field(name);
  // The word after the name is read and held again: a field clause there makes the name a
  // definition, anything else makes it a reference.
  std::uint32_t next = get_token();
  hold_token();
  bool clauses = is_field_clause(next);
  if (field) {
    // An existing field cannot be defined again, and its clauses would be misread as record names,
    // so the whole statement is skipped.
    if (clauses) {
      error_num(40);
      skip_statement();
      skip = true;
      return 0;
    }
    return field;
  }
  if (clauses) return define_field(name, false);
  field = dictionary_field(name);
  // An unknown name costs only itself; the caller goes on with the next name.
  if (!field) {
    diag.lookup_name = name;
    error_num(16);
  }
  return field;
}

bool in_record(std::uint32_t object, std::uint32_t field) {
  for (std::uint32_t e = rec_get(object, O::record); e; e = rec_get(e, R::next_field))
    if (rec_get(e, R::field) == field) return true;
  return false;
}

// Lays the fields out one after another in the order named and sizes the record from the sum. The
// record then belongs to the program, even after LIKE.
void record_clause(ObjectClauses& cl) {
  std::uint32_t o = cl.object;
  set_object_flags(o, O::all_fields);
  if (rec_get(o, O::buffer)) {
    error_num(41);
    // The earlier layout is reported and the list starts again from empty, so the old fields do
    // not mix with the new ones.
    rec_set(o, O::record, 0);
  }
  std::uint32_t c = get_token();
  if (c == VERB_IS) c = get_token();
  long offset = 0;
  std::uint32_t last = 0;
  for (;; c = get_token()) {
    if (c == VERB_END || c == VERB_END_RECORD) {
      consume_token();  // a statement word stays held until consumed
      break;
    }
    if (c != TOK_NAME) {
      error_str_token("END-RECORD missing");
      hold_token();
      break;
    }
    // The name is copied because reading ahead replaces the current token.
    std::string name = token.text;
    std::uint32_t field = record_field_named(name, cl.skipped);
    if (cl.skipped) return;
    if (!field) continue;
    if (in_record(o, field)) {
      error_str("Field already defined in record", name);
      continue;
    }
    last = add_record_field(o, field, static_cast<std::uint32_t>(offset), last);
    // An array takes room for all its occurrences: a 6-byte field occurring 3 times at offset 10
    // puts the next field at 28.
    offset += static_cast<long>(rec_get(field, F::elem_size)) * field_occurs(field);
    if (rec_get(field, F::column) && column_in_use(o, field))
      warning_str("DB column name used by another field in object", name);
  }
  // An empty or oversized record gets no buffer or size from this clause.
  if (offset < 1 || offset > O::max_record) {
    error_num(18);
    return;
  }
  give_record_buffer(o, static_cast<std::uint32_t>(offset));
  rec_set(o, O::record_size, static_cast<std::uint32_t>(offset));
  // With this marker loadkeys and loadfields leave the object alone.
  rec_set(o, O::dictionary, O::dictionary_program);
}

// Options may come in any order and number; the first other word is held for the next clause.
void key_flags_words(std::uint32_t key) {
  for (;;) {
    std::uint32_t c = get_token();
    std::uint16_t bit = c == VERB_UNIQUE ? O::key_unique
                        : c == VERB_COMPRESS ? O::key_compress
                        : c == VERB_DB_INDEX_ONLY ? O::key_db_only
                        : 0;
    if (!bit) {
      hold_token();
      return;
    }
    rec_set(key, K::flags, rec_get(key, K::flags) | bit);
  }
}

// The key is added before its fields are read, and stays in the list when one of the checks fails.
void key_clause(ObjectClauses& cl) {
  std::uint32_t o = cl.object;
  int index = key_count(o) + 1;
  if (index > O::max_keys) error_num(84);
  std::uint32_t key = add_key(o, index, 0);
  std::uint32_t c = get_token();
  if (c == VERB_IS) c = get_token();
  int fields = 0;
  for (; c == TOK_NAME; c = get_token()) {
    std::uint32_t field = quiet_field(token.text);
    if (!field) break;  // an unknown name ends the key
    // Membership is tested now, so RECORD or LIKE has to come before KEY.
    if (!field_in_object(o, field)) error_num(81);
    else if (field_occurs(field) > 1) error_str_token("Key field cannot be an array");
    // DESC applies to the field just named; any other word is held and read again by the loop.
    bool descending = get_token() == VERB_DESC;
    if (!descending) hold_token();
    // Every field is counted but only the first max_key_fields are stored, so the test after the
    // loop can still tell that there were too many.
    if (++fields <= O::max_key_fields) add_key_field(key, field, descending);
  }
  hold_token();
  if (fields == 0 || fields > O::max_key_fields) error_num(80);
  key_flags_words(key);
}

// A copy of each key of the LIKE object, sharing its key fields.
void copy_keys(std::uint32_t object, std::uint32_t like) {
  for (std::uint32_t k = rec_get(like, O::keys); k; k = rec_get(k, K::next)) {
    std::uint32_t copy = add_key(object, static_cast<int>(rec_get(k, K::index)),
                                 static_cast<std::uint16_t>(rec_get(k, K::flags)));
    // Both keys point to one field list, so a field added to either afterwards would appear in
    // both.
    rec_set(copy, K::fields, rec_get(k, K::fields));
  }
}

// Settles what can be judged only once all clauses are known: joins, field storage, keys and the
// default separator.
void end_object(ObjectClauses& cl) {
  std::uint32_t o = cl.object;
  if (cl.no_joins) set_object_flags(o, O::no_joins);
  // Done after NO JOINS, so FIELD JOINS wins when both were given and also clears a bit the object
  // already had.
  if (cl.field_joins) rec_set(o, O::flags, rec_get(o, O::flags) & ~std::uint32_t(O::no_joins));
  if (cl.no_rowid) set_object_flags(o, O::no_rowid | O::fields_referenced);
  std::uint32_t record = rec_get(o, O::record);
  // A dictionary object may still lack record entries here, since loadfields makes them at the end
  // of the program; a program object may not.
  if ((!record && !object_from_dictionary(o)) || !rec_get(o, O::buffer)) error_num(82);
  // Each field is placed inside the record buffer: offset 10 in a buffer at 200 gives 210. Storage
  // the field already had is replaced, so the last such object to name it holds it.
  if (record && !(rec_get(o, O::flags) & O::no_joins)) {
    std::uint32_t buffer = rec_get(o, O::buffer);
    for (std::uint32_t e = record; e; e = rec_get(e, R::next_field))
      rec_set(rec_get(e, R::field), F::storage, buffer + rec_get(e, R::offset));
  }
  char type = object_file_type(o);
  if (!keyed_type(type)) {
    if (rec_get(o, O::keys)) error_num(85);
  } else if (!rec_get(o, O::keys)) {
    // Missing keys come from the LIKE object of the program first, then from the dictionary; a
    // keyed object with neither source is an error.
    if (cl.like && rec_get(cl.like, O::keys))
      copy_keys(o, cl.like);
    else if (object_from_dictionary(o))
      loadkeys(o);
    else
      error_num(83);
  }
  // Only type E gets a default separator, and only when no clause or LIKE has set one.
  if (type == 'E' && !rec_get(o, O::separator)) rec_set(o, O::separator, '|');
}

// One clause: false at the statement word that ends them.
bool object_clause(ObjectClauses& cl, std::uint32_t c) {
  switch (c) {
    case VERB_TYPE: type_clause(cl); return true;
    case VERB_FILE: file_clause(cl); return true;
    case VERB_SEPARATOR: character_clause(cl, O::separator); return true;
    case VERB_VERSION: character_clause(cl, O::version_char); return true;
    case VERB_NO_ROWID: once(cl.no_rowid, false); return true;
    case VERB_NO_JOINS: once(cl.no_joins, cl.field_joins); return true;
    case VERB_FIELD_JOINS: once(cl.field_joins, cl.no_joins); return true;
    case VERB_LIKE: like_clause(cl); return true;
    case VERB_RECORD: record_clause(cl); return true;
    case VERB_KEY: key_clause(cl); return true;
    default: break;
  }
  // The word is held because it starts the next statement, which the caller's loop must not
  // swallow.
  if (c == TOK_EOF || is_statement(c)) {
    hold_token();
    return false;
  }
  // An unknown word is reported and passed over, and the clauses go on after it.
  error_num(5);
  return true;
}

StatementRegistrar object_statement("object", compile_object);

}  // namespace

// All refusals come before new_object, so a rejected name leaves no object behind.
int compile_object() {
  if (get_token() != TOK_NAME) {
    error_num(11);
    return skip_statement();
  }
  std::string name = token.text;
  // The list also holds dictionary objects loaded by an earlier reference, so using a name first
  // and defining it afterwards is caught here.
  if (program_object(name)) {
    error_str("Object already defined or referenced", name);
    return skip_statement();
  }
  DictObject rec;
  // A program object may not hide one of the dictionary; LIKE is the way to start from that.
  if (read_object_by_name(name, rec)) {
    diag.lookup_name = name;
    error_num(17);
    return skip_statement();
  }
  ObjectClauses cl;
  cl.object = new_object(name);
  rec_set(cl.object, O::dictionary, O::dictionary_program);
  rec_set(cl.object, O::file_type, 'I');
  while (object_clause(cl, get_token()))
    if (cl.skipped) return -1;
  end_object(cl);
  return 0;
}

}  // namespace kor
