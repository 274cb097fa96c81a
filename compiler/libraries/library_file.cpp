// Finding a LINKed library's operations table, reading its block 1 with
// the header checks, and taking its exported routines through the
// table's checked reads.  The file is outside input: every fault is a
// diagnostic with the library's name, never a crash or a hang.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/libraries/libraries.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/values/type_word.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string full_path(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

// The table being written is an override file of the library when its
// path ends with the library's file name (case folded).
bool is_override_file(const std::string& file) {
  std::string table = lower(full_path(driver.op6_path));
  std::string want = lower(file);
  if (table == want) return true;
  return table.size() > want.size() && table.compare(table.size() - want.size(), want.size(), want) == 0 &&
         table[table.size() - want.size() - 1] == '/';
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true;
  return full_path(a) == full_path(b);
}

bool open_file(std::ifstream& in, const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  in.open(path, std::ios::binary);
  return in.is_open();
}

// Opens the library's file: $HVT first, then (for a program that is not
// an override file) the current directory and its parent.  An absolute
// name is opened as it stands.  false with *skip set when the file found
// through $HVT is the program's own table.
bool find_library(std::ifstream& in, const std::string& file, bool override_file, bool *skip) {
  if (!file.empty() && file[0] == '/') return open_file(in, file);
  const char *hvt = std::getenv("HVT");
  if (hvt && *hvt) {
    std::string path = std::string(hvt) + "/" + file;
    if (same_file(path, driver.op6_path)) {
      *skip = true;
      return false;
    }
    if (open_file(in, path)) return true;
  }
  if (override_file) return false;
  return open_file(in, file) || open_file(in, "../" + file);
}

bool read_bytes(std::ifstream& in, unsigned char *p, std::size_t n) {
  in.read(reinterpret_cast<char *>(p), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

// Block 1 of the table, header checked; nullopt after the diagnostic.
std::optional<std::vector<unsigned char>> read_block1(std::ifstream& in, const std::string& name) {
  unsigned char head[L::header::size];
  if (!read_bytes(in, head, sizeof head)) {
    error_str("Error reading component library header", name);
    return std::nullopt;
  }
  if (L::check_header(head, sizeof head) != L::HeaderState::ok) {
    error_str("Invalid component library", name);
    return std::nullopt;
  }
  std::uint32_t length = L::get_raw(head, L::header::ops_length);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) < length) {
    error_str("Error reading component library", name);
    return std::nullopt;
  }
  in.clear();
  in.seekg(0);
  if (!in) {
    error_str("Error seeking to start of component library", name);
    return std::nullopt;
  }
  std::vector<unsigned char> ops(length);
  if (!read_bytes(in, ops.data(), length)) {
    error_str("Error reading component library", name);
    return std::nullopt;
  }
  return ops;
}

std::vector<LibParam> param_list(const L::Table& t, std::uint32_t first) {
  std::vector<LibParam> out;
  t.walk(first, L::param_entry::size, L::param_entry::next, [&](const L::Rec& e) {
    L::Rec f = t.rec(e.get(L::param_entry::field), L::field::size);
    if (!f) throw L::Error("parameter without a field");
    LibParam p;
    p.name = std::string(t.text(f.get(L::field::name)));
    p.numeric = tw_numeric(static_cast<type_word>(f.get(L::field::type)));
    p.occurs = f.s16(L::field::occurs);
    out.push_back(std::move(p));
  });
  return out;
}

}  // namespace

std::optional<LibraryImage> library_routines(const unsigned char *ops, std::uint32_t length) {
  if (length < L::header::size || L::check_header(ops, length) != L::HeaderState::ok) return std::nullopt;
  L::Table t(ops, length, 0);
  LibraryImage image;
  try {
    t.walk(t.head(L::header::first_proc), L::proc::size, L::proc::next, [&](const L::Rec& p) {
      std::string name(t.text(p.get(L::proc::name)));
      std::uint16_t flags = static_cast<std::uint16_t>(p.get(L::proc::entry_flags));
      if (!(flags & L::proc::exported)) return;
      image.routines.push_back(LibRoutine{name, flags, param_list(t, p.get(L::proc::params)),
                                          param_list(t, p.get(L::proc::returning))});
    });
  } catch (const L::Error&) {
    return std::nullopt;
  }
  return image;
}

std::optional<LibraryImage> read_library(const std::string& link_name, bool *override_file, bool *skip) {
  *skip = false;
  std::string name = !link_name.empty() && link_name[0] == '$' ? expand_path(link_name) : link_name;
  std::string file = name + ".op6";
  *override_file = is_override_file(file);
  std::ifstream in;
  if (!find_library(in, file, *override_file, skip)) {
    if (!*skip) error_str("Can't find component library", link_name);
    return std::nullopt;
  }
  std::optional<std::vector<unsigned char>> ops = read_block1(in, link_name);
  if (!ops) return std::nullopt;
  std::optional<LibraryImage> image = library_routines(ops->data(), static_cast<std::uint32_t>(ops->size()));
  if (!image) error_str("Invalid component library", link_name);
  return image;
}

}  // namespace kor
