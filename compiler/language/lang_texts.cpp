// Looking up and storing translations: the local text's layout, the
// program's own entry before the shared one (number 0), entries marked
// used, and the translation laid out like the text it replaces.
#include <cctype>
#include <cstring>

#include "compiler/language/lang_internal.h"
#include "compiler/language/language.h"
#include "runtime/base/services/screen.h"

namespace kor {

using namespace lang;

namespace {

// Looks up a text's translation in the texts file and writes new translations back. lang_translate
// and lang_store both begin by turning the text into its 80-character local form, because that
// form, with the program number and kind, is the key of an entry. A lookup that reaches the file
// leaves program_specific in the shared state, and the next lang_store reads it to choose between
// the program's own entry and the shared one. Records travel as fixed byte buffers, which make_key
// fills before each read or insert.
constexpr int kKeyTexts = 1;

// A display text whose last character is ':'.
bool colon_text(const std::string& text, char kind) {
  return kind == 'D' && !text.empty() && text.back() == ':';
}

std::string trimmed(const unsigned char *at, std::size_t width) {
  std::string s(reinterpret_cast<const char *>(at), width);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased and the result is empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The key of an entry: number, kind and local text.
void make_key(unsigned char *rec, int32_t number, char kind, const std::string& local) {
  std::memset(rec, ' ', kLangTextRecord);
  put_number(rec + kIdAt, number);
  rec[kKindAt] = static_cast<unsigned char>(kind);
  // Copies 80 bytes whatever the length of local, so it must already be padded by
  // lang_local_layout.
  std::memcpy(rec + kLocalAt, local.data(), kLangTextMax);
}

// Reads the entry; with lock it is locked for a change.
bool read_entry(unsigned char *rec, int32_t number, char kind, const std::string& local,
                bool lock) {
  make_key(rec, number, kind, local);
  return state().texts.call(op_read, lock ? mode_lock : 0, rec, kKeyTexts) == 0;
}

// An entry read for a lookup is marked used once.
void mark_used(unsigned char *rec, int32_t number, char kind, const std::string& local) {
  if (rec[kRefAt] == 'Y') return;
  // The lookup read took no lock, so the entry is read again under one before it is changed.
  if (!read_entry(rec, number, kind, local, true)) return;
  rec[kRefAt] = 'Y';
  if (state().texts.call(op_update, 0, rec, kKeyTexts) != 0)
    screen().display_message_fmt("Error updating language file (err=%d)", int(iserrno));
}

bool translation_blank(const unsigned char *rec) {
  for (std::size_t i = 0; i < kLangTextMax; ++i)
    if (rec[kForeignAt + i] != ' ') return false;
  return true;
}

// The translation laid out like the text: a display text's ':' at the
// text's last place, then the text's own trailing blanks.
std::string laid_out(const std::string& text, char kind, std::string foreign,
                     std::size_t trailing) {
  if (colon_text(text, kind) && !foreign.empty() && foreign.back() == ':') {
    foreign.pop_back();
    foreign.erase(foreign.find_last_not_of(' ') + 1);
    // For "Name   :" (8 characters) and the translation "Nom:", "Nom" gets 8 - 1 - 3 = 4 blanks
    // before the colon, which so stays in the eighth column.
    if (foreign.size() + 1 < text.size()) foreign.append(text.size() - 1 - foreign.size(), ' ');
    foreign += ':';
  }
  // Trailing blanks are cut to keep the result within 80: 79 characters with 3 trailing blanks get
  // only one. The inner min keeps the unsigned subtraction from wrapping.
  foreign.append(std::min(trailing, kLangTextMax - std::min(foreign.size(), kLangTextMax)), ' ');
  return foreign;
}

int insert_entry(unsigned char *rec) {
  if (state().texts.call(op_insert, 0, rec, kKeyTexts) == 0) return 0;
  screen().display_message_fmt("Error inserting into language file (err=%d)", int(iserrno));
  return -1;
}

}  // namespace

bool lang_local_layout(const std::string& text, char kind, std::string& out) {
  if (text.size() > kLangTextMax) return false;
  bool letter = false;
  for (char c : text)
    if (std::isalpha(static_cast<unsigned char>(c))) letter = true;
  if (!letter) return false;
  out = text;
  if (colon_text(text, kind)) {
    out.pop_back();
    out.erase(out.find_last_not_of(' ') + 1);
    out += ':';
  }
  // Padding hides trailing blanks, so "Total" and "Total  " share one entry; lang_translate counts
  // them separately to put them back.
  out.resize(kLangTextMax, ' ');
  return true;
}

std::string lang_translate(const std::string& text, char kind) {
  LangState& s = state();
  s.translated = false;
  if (!s.active) return text;
  std::string local;
  if (!lang_local_layout(text, kind, local)) return text;
  std::size_t trailing = 0;
  while (trailing < text.size() && static_cast<unsigned char>(text[text.size() - 1 - trailing]) <= ' ')
    ++trailing;
  int32_t number = lang_program_number();
  unsigned char own[kLangTextRecord], shared[kLangTextRecord];
  bool have_own = read_entry(own, number, kind, local, false);
  if (have_own) mark_used(own, number, kind, local);
  bool own_translated = have_own && !translation_blank(own);
  bool have_shared = false;
  // The shared entry is read only when the program's own is absent or blank; until then the buffer
  // shared is unset, so later uses test have_shared first.
  if (!own_translated) {
    have_shared = read_entry(shared, 0, kind, local, false);
    if (have_shared) mark_used(shared, 0, kind, local);
  }
  s.program_specific = own_translated;
  if (own_translated || (have_shared && !translation_blank(shared))) {
    const unsigned char *from = own_translated ? own : shared;
    std::string result = laid_out(text, kind, trimmed(from + kForeignAt, kLangTextMax), trailing);
    s.translated = true;
    // The own entry is blank here and the shared one has the translation, so the own entry is
    // removed.
    if (!own_translated && have_own && read_entry(own, number, kind, local, true))
      s.texts.call(op_delete, 0, own, kKeyTexts);
    return result;
  }
  // A text found in neither place is recorded with a blank translation under the program's number.
  // A blank entry already there is enough, so no second one is added.
  if (!have_own && !have_shared) {
    make_key(own, number, kind, local);
    own[kRefAt] = 'Y';
    insert_entry(own);
  }
  return text;
}

int lang_store(const std::string& local_text, const std::string& foreign, char kind) {
  LangState& s = state();
  if (!s.active || local_text.size() > kLangTextMax || foreign.size() > kLangTextMax) return -1;
  std::string local;
  if (!lang_local_layout(local_text, kind, local)) return -1;
  int32_t number = lang_program_number();
  unsigned char rec[kLangTextRecord];
  bool found = read_entry(rec, number, kind, local, true);
  // Storing for all programs removes the own entry first, as it would otherwise be found before
  // the shared one.
  if (found && !s.program_specific) {
    s.texts.call(op_delete, 0, rec, kKeyTexts);
    found = false;
  }
  if (!s.program_specific) found = read_entry(rec, 0, kind, local, true);
  std::memset(rec + kForeignAt, ' ', kLangTextMax);
  std::memcpy(rec + kForeignAt, foreign.data(), foreign.size());
  rec[kRefAt] = 'Y';
  if (found) {
    if (s.texts.call(op_update, 0, rec, kKeyTexts) == 0) return 0;
    screen().display_message_fmt("Error updating language file (err=%d)", int(iserrno));
    return -1;
  }
  // No entry was read, so the record is built anew, which also blanks the translation and mark set
  // above; both are written again.
  make_key(rec, s.program_specific ? number : 0, kind, local);
  std::memcpy(rec + kForeignAt, foreign.data(), foreign.size());
  rec[kRefAt] = 'Y';
  return insert_entry(rec);
}

}  // namespace kor
