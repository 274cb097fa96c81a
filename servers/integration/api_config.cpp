// Reading lib/korapi.conf: its lines, its sections, the data set's
// configuration, and the broker settings with their defaults.
#include "servers/integration/api_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "servers/integration/text/text_cursor.h"

namespace kor {

namespace {

// Loads the configuration into an array of owned line copies, copies one section's lines out of
// it, parses them into name-value lists and moves the wanted values into a dataset_config.
// read_config_lines comes first, and its array is then passed to read_dataset_config. That
// function reads the data set section before the others because it names the broker and services
// sections to use. The section copies and lists are released before it returns, so its record does
// not depend on the line array. service_broker_settings finally turns the texts into range-checked
// numbers.
constexpr int kLineMax = 4094;

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

char *copy_text(const char *s, size_t n) {
  char *c = static_cast<char *>(std::malloc(n + 1));
  if (!c) return nullptr;
  std::memcpy(c, s, n);
  c[n] = 0;
  return c;
}

char *line_at(const dyn_array *lines, int32_t i) {
  void *slot = array_item(lines, i);
  return slot ? *static_cast<char **>(slot) : nullptr;
}

// Appends a copy of the text to an array of char *; false when memory ran out.
bool append_copy(dyn_array *lines, const char *s, size_t n) {
  // The array stores just the pointer, so a copy that could not be added is freed here; once
  // added, it is released by free_config_lines.
  char *c = copy_text(s, n);
  if (!c) return false;
  if (array_append(lines, &c) != 0) {
    std::free(c);
    return false;
  }
  return true;
}

// The first character after blanks and tabs.
char first_char(const char *line) {
  while (blank(*line)) ++line;
  return *line;
}

bool header_line(const char *line) { return first_char(line) == '['; }
bool comment_line(const char *line) { return first_char(line) == '#'; }

// The header's name: the first word between its '[' and the matching ']'
// ("" when it has none).
std::string header_name(const char *line) {
  const char *open = std::strchr(line, '[');
  text_cursor *c = cursor_new(open);
  if (!c) return "";
  c->position = 0;
  std::string name;
  // The cursor starts on the '[', so the position of the ']' less one is the length of the text
  // between them. "[ Broker.main x]" closes at 15, which leaves the 14 characters " Broker.main x"
  // and the name "Broker.main". Without a second blank the length passed to substr is oversized,
  // and substr cuts it at the end.
  if (cursor_find_close(c, ']') == 1 && c->position > 1) {
    std::string inside(c->text.chars + 1, size_t(c->position - 1));
    size_t from = inside.find_first_not_of(" \t");
    if (from != std::string::npos) name = inside.substr(from, inside.find_first_of(" \t", from) - from);
  }
  cursor_free(c);
  return name;
}

std::string section_name(const char *base, const char *suffix) {
  return suffix && *suffix ? std::string(base) + "." + suffix : std::string(base);
}

// Every item of every line of the section in one list.
pair_list *section_items(const dyn_array *lines, const char *base, const char *suffix) {
  dyn_array *section = config_section(section_name(base, suffix).c_str(), lines);
  if (!section) return nullptr;
  pair_list *items = pair_list_new();
  // A line that fails to parse drops the whole list: items becomes null, which ends the loop, and
  // the caller gets null rather than a partial section.
  for (int32_t i = 0; items && i < section->count; ++i) {
    if (pair_list_parse(items, line_at(section, i)) < 0) {
      pair_list_free(items);
      items = nullptr;
    }
  }
  free_config_lines(section);
  return items;
}

// A new malloc'ed copy of the named value, or null (absent or no memory:
// *failed tells the second).
char *value_of(const pair_list *items, const char *name, bool *failed) {
  text_buf *v = pair_list_value(items, name);
  if (!v) return nullptr;
  // The characters are taken out of the buffer before it is freed; from then on the caller owns
  // them and must free them.
  char *c = text_take(v);
  text_free(v);
  if (!c) *failed = true;
  return c;
}

void free_entry(service_entry& e) {
  std::free(e.program);
  std::free(e.parameters);
  std::free(e.login);
  std::free(e.min);
  std::free(e.max);
}

// A whole number at the start of the text (after blanks), else 0; cut
// to the range of int.
long leading_number(const char *s) {
  if (!s) return 0;
  errno = 0;
  // Trailing text is ignored and text without digits gives 0, so "12abc" is 12. strtol itself
  // stops at the limits of long, so an overlong number ends up as INT_MAX or INT_MIN here.
  long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}

}  // namespace

dyn_array *read_config_lines(const char *path) {
  if (!path || !*path) return nullptr;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Once fdopen succeeds the stream owns the descriptor and fclose closes both; the explicit close
  // is just for the failure path.
  std::FILE *f = fdopen(fd, "r");
  if (!f) {
    close(fd);
    return nullptr;
  }
  dyn_array *lines = array_new(50, sizeof(char *), 15);
  char buf[kLineMax + 2];
  bool ok = lines != nullptr;
  // fgets is given 4095 bytes and keeps one for the terminator, so it reads at most 4094
  // characters. A line of 5000 is stored as two entries of 4094 and 906, and the second is judged
  // as a line of its own, header and comment tests included.
  while (ok && std::fgets(buf, sizeof buf - 1, f)) {
    size_t n = std::strlen(buf);
    if (n && buf[n - 1] == '\n') buf[--n] = 0;
    if (n && buf[n - 1] == '\r') buf[--n] = 0;
    if (n) ok = append_copy(lines, buf, n);
  }
  // fgets returns null for a read error as well as for the end of the file; without this test a
  // truncated file would pass as a complete one.
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) {
    free_config_lines(lines);
    return nullptr;
  }
  return lines;
}

void free_config_lines(dyn_array *lines) {
  if (!lines) return;
  for (int32_t i = 0; i < lines->count; ++i) std::free(line_at(lines, i));
  array_free(lines);
}

dyn_array *config_section(const char *name, const dyn_array *lines) {
  dyn_array *out = array_new(15, sizeof(char *), 5);
  // A missing name or line array gives an empty section, not null, because null stands for memory
  // running out. A data set can therefore still be read, with absent values, when there are no
  // lines.
  if (!out || !name || !*name || !lines) return out;
  int32_t i = 0;
  for (; i < lines->count; ++i) {
    const char *l = line_at(lines, i);
    if (header_line(l)) {
      std::string n = header_name(l);
      if (!n.empty() && text_equal_nocase(n.c_str(), name) == 0) break;
    }
  }
  // Copying starts after the matching header. Without a match i already equals the count, so
  // nothing is copied. The next header of whatever name ends the section, even one without a
  // readable name, and a later section of the same name is not merged in.
  for (++i; i < lines->count; ++i) {
    const char *l = line_at(lines, i);
    if (header_line(l)) break;
    if (comment_line(l)) continue;
    if (!append_copy(out, l, std::strlen(l))) {
      free_config_lines(out);
      return nullptr;
    }
  }
  return out;
}

pair_list *dataset_section(const dyn_array *lines, const char *suffix) {
  return section_items(lines, "Dataset", suffix);
}

pair_list *broker_section(const dyn_array *lines, const char *suffix) {
  return section_items(lines, "Broker", suffix);
}

dyn_array *services_section(const dyn_array *lines, const char *suffix) {
  dyn_array *section = config_section(section_name("Services", suffix).c_str(), lines);
  if (!section) return nullptr;
  dyn_array *out = array_new(10, sizeof(pair_list *), 5);
  for (int32_t i = 0; out && i < section->count; ++i) {
    pair_list *items = pair_list_new();
    // A list belongs to the array only after a successful append. On failure the current list is
    // therefore freed separately from those already stored, and the null out ends the loop.
    if (!items || pair_list_parse(items, line_at(section, i)) < 0 ||
        array_append(out, &items) != 0) {
      pair_list_free(items);
      free_services_section(out);
      out = nullptr;
    }
  }
  free_config_lines(section);
  return out;
}

void free_services_section(dyn_array *services) {
  if (!services) return;
  for (int32_t i = 0; i < services->count; ++i)
    pair_list_free(*static_cast<pair_list **>(array_item(services, i)));
  array_free(services);
}

dataset_config *read_dataset_config(const dyn_array *lines, const char *dataset) {
  // Zeroed memory makes every pointer null, so a value that is never found reads as absent and
  // free_dataset_config can take a partly filled record.
  dataset_config *c = static_cast<dataset_config *>(std::calloc(1, sizeof(dataset_config)));
  if (!c) return nullptr;
  bool failed = false;
  if (pair_list *d = dataset_section(lines, dataset)) {
    c->broker = value_of(d, "broker", &failed);
    c->services_name = value_of(d, "services", &failed);
    c->timeout = value_of(d, "timeout", &failed);
    c->max_connections = value_of(d, "max-connections", &failed);
    c->data_dir = value_of(d, "data-dir", &failed);
    pair_list_free(d);
  }
  // The broker name comes from the data set section read above: "broker = main" selects
  // [Broker.main], and without one the bare [Broker] section is used. The services name works the
  // same way.
  if (pair_list *b = broker_section(lines, c->broker)) {
    c->host = value_of(b, "Host", &failed);
    c->port = value_of(b, "Port", &failed);
    pair_list_free(b);
  }
  c->services = array_new(10, sizeof(service_entry), 5);
  if (dyn_array *s = services_section(lines, c->services_name)) {
    for (int32_t i = 0; c->services && i < s->count; ++i) {
      const pair_list *items = *static_cast<pair_list **>(array_item(s, i));
      service_entry e{value_of(items, "program", &failed), value_of(items, "parameters", &failed),
                      value_of(items, "login", &failed), value_of(items, "min", &failed),
                      value_of(items, "max", &failed)};
      // The entry is stored by value and its texts go with it; if that fails they still belong to
      // e and are freed here.
      if (array_append(c->services, &e) != 0) {
        free_entry(e);
        failed = true;
      }
    }
    free_services_section(s);
  }
  (void)failed;  // a value lost to memory is absent; the caller finds no service
  return c;
}

void free_dataset_config(dataset_config *c) {
  if (!c) return;
  if (c->services) {
    for (int32_t i = 0; i < c->services->count; ++i)
      free_entry(*static_cast<service_entry *>(array_item(c->services, i)));
    array_free(c->services);
  }
  for (char *t : {c->host, c->port, c->broker, c->services_name, c->timeout, c->max_connections,
                  c->data_dir})
    std::free(t);
  std::free(c);
}

broker_settings service_broker_settings(const dataset_config *c) {
  broker_settings s{kLocalBrokerHost, kDefaultBrokerPort, kDefaultShutdownTimeout};
  if (!c) return s;
  if (c->host && *c->host) s.host = c->host;
  // Port "70000" fails the range test and leaves 6800 in place, while timeout "45s" gives 45
  // seconds. An absent text counts as 0 and so also keeps the default.
  long port = leading_number(c->port);
  if (port >= 1 && port <= 65535) s.port = int(port);
  long timeout = leading_number(c->timeout);
  if (timeout >= 1) s.timeout_seconds = int(timeout);
  return s;
}

}  // namespace kor
