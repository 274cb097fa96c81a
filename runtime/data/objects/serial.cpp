// SERIAL: the next number from a counter record.  The record is read
// locked into the key buffer, the program gets the counter as read, and
// the counter plus one (0 past the field's largest value) is written back
// from the key buffer.
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/record_statements.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor {

namespace ot = optab;
namespace sb = ot::serial_block;

namespace {

// The field's largest value: 10^(digits) - 1 over 10^decimals.
double largest_value(type_word t) {
  double all = 1, scale = 1;
  for (int i = 0; i < tw_digits(t); i++) all *= 10;
  for (int i = 0; i < tw_decimals(t); i++) scale *= 10;
  return (all - 1) / scale;
}

// A failure: the status when ON ERROR takes it, else the report.
int serial_failed(const char *operation, uint32_t object, uint32_t on_error, uint32_t list) {
  int status = iserrno;
  if (on_error && on_error_match(list)) return status ? status : -1;
  io_error_report(operation, object, -1, 1);
}

}  // namespace

int serial_statement(uint32_t record, uint32_t on_error, uint32_t status_list) {
  ot::Rec s = current_program()->table.rec(record, sb::size);
  if (!s) optab_error_abort();
  Access counter = read_access(s.get(sb::access));
  uint32_t object = counter.object;
  if (!counter.key_values)
    std::memcpy(key_buffer(), record_area(object), size_t(record_length(object)));
  if (get_statement(counter, 1, 0) != 0)
    return serial_failed("SERIAL (GET)", object, on_error, status_list);

  uint32_t field = s.get(sb::field);
  FieldInfo f = field_info(field);
  unsigned char *own = field_element(f, 0, s.get(sb::subscript), 0);
  int element = exec_state().curr_sub;
  int at = object_rec_offs(object, field);
  if (at < 0 || size_t(at) + size_t(f.elem_size) * size_t(element + 1) >
                    size_t(record_length(object)))
    optab_error_abort();
  unsigned char *stored = key_buffer() + at + size_t(f.elem_size) * size_t(element);
  std::memmove(own, stored, f.elem_size);
  join_field(field, 0);

  double value = 0;
  fld_to_dbl(stored, f.type, &value);
  std::vector<unsigned char> old(stored, stored + f.elem_size);
  value += 1;
  if (value > largest_value(f.type)) value = 0;
  dbl_to_fld(&value, f.type, stored);

  audit_serial(field, element, old.data());
  int r = update_object(object, 0x0100, key_buffer(), counter.fields);
  audit_serial(0, 0, nullptr);
  if (r != 0) {
    int status = serial_failed("SERIAL (UPDATE)", object, on_error, status_list);
    unlock_object(object);
    return status;
  }
  unlock_object(object);
  return 0;
}

}  // namespace kor
