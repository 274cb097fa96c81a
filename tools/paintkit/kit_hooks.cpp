// The kit's hooks, the error and lookup calls through them, and the
// decimal text of a number.
#include "tools/paintkit/kit_hooks.h"

#include <charconv>
#include <cstdlib>

namespace kor::paint {

KitHooks& kit_hooks() {
  static KitHooks hooks;
  return hooks;
}

void paint_error(int number, const std::string& arg) {
  if (kit_hooks().error) kit_hooks().error(number, "", arg);
}

void paint_error_text(const std::string& text, const std::string& arg) {
  if (kit_hooks().error) kit_hooks().error(0, text, arg);
}

void kit_exit(int code) {
  if (kit_hooks().exit) kit_hooks().exit(code);
  std::exit(code);
}

FieldType lookup_field(const std::string& name) {
  if (kit_hooks().lookup_field) return kit_hooks().lookup_field(name);
  return FieldType{};
}

int int_to_text(int number, char *buffer) {
  auto [end, ec] = std::to_chars(buffer, buffer + 11, number);
  (void)ec;  // eleven characters hold every int
  *end = 0;
  return static_cast<int>(end - buffer);
}

std::string int_to_text(int number) {
  char buffer[12];
  int n = int_to_text(number, buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace kor::paint
