// Expanding variables in paths and normalising paths.
#include "runtime/base/install/paths.h"

#include <cstdlib>
#include <vector>

#include "runtime/base/install/install.h"

namespace kor {

// Turns a path written with variables into a plain one. expand_path substitutes the variables,
// cuts trailing blanks, joins a relative result to the data directory held here and passes it to
// normalise_path, which works on the text alone and does not look at the file system. The
// directory is one string shared by reference, so assigning to it changes later expansions.
// Looking up KORVEL may cause the installation directories to be worked out.
std::string& current_data_directory() {
  static std::string dir;
  return dir;
}

// The network installation directory without its trailing separators, or
// "" when the network installation is the local one.
static std::string network_korvel() {
  const InstallDirs& d = install_dirs();
  if (d.net_root == d.root) return "";
  // The final '/' goes because the path usually brings its own after the variable, as in
  // "$KORVEL/lib".
  std::string s = d.net_root;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

static std::string variable(const std::string& name) {
  if (name == "KORVEL") {
    std::string net = network_korvel();
    if (!net.empty()) return net;
  }
  const char *v = std::getenv(name.c_str());
  return v ? v : "";
}

static bool separator(char c) { return c == '/' || c == '\\'; }

// Copies the path with its variables replaced.
static std::string substitute(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size();) {
    if (path[i] != '$') {
      out += path[i++];
      continue;
    }
    if (i + 1 < path.size() && path[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    std::size_t start = i + 1, end;
    bool bracketed = false;
    if (start < path.size() && (path[start] == '(' || path[start] == '{')) {
      char close = path[start] == '(' ? ')' : '}';
      end = path.find(close, start + 1);
      // A missing closing bracket makes the rest of the path the name.
      if (end == std::string_view::npos) end = path.size();
      bracketed = true;
      ++start;
    } else {
      end = start;
      while (end < path.size() && !separator(path[end])) ++end;
    }
    std::string value = variable(std::string(path.substr(start, end - start)));
    // Without this "$NAME/x" with NAME unset would become "/x", a path from the root. With no data
    // directory it gives "./x", which normalises to "x".
    if (value.empty() && !bracketed && out.empty()) {
      const std::string& data = current_data_directory();
      value = data.empty() ? "." : data;
    }
    // The value is not scanned again, so a '$' inside it stays as it is.
    out += value;
    i = bracketed ? (end < path.size() ? end + 1 : end) : end;
  }
  return out;
}

std::string normalise_path(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    if (c == "..") {
      // "a/../../b" drops "a", keeps the second ".." and gives "../b"; "/../b" gives "/b".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(c);
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  // A final '/' in the input is kept, but the root is not given a second one.
  if (trailing && out.back() != '/') out += '/';
  return out;
}

std::string expand_path(std::string_view path) {
  std::string out = substitute(path);
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
  if (out.empty()) return out;
  std::size_t first_sep = out.find('/');
  std::size_t colon = out.find(':');
  // With no '/' first_sep is npos, greater than any position, so "host:file" is also returned
  // unchanged.
  if (colon != std::string::npos && colon < first_sep) return out;
  const std::string& data = current_data_directory();
  if (!data.empty() && out[0] != '/') {
    out = data + (data.back() == '/' ? "" : "/") + out;
    // Tested again because the data directory itself may begin with such a prefix.
    first_sep = out.find('/');
    colon = out.find(':');
    if (colon != std::string::npos && colon < first_sep) return out;
  }
  return normalise_path(out);
}

std::string with_extension(std::string_view path, std::string_view ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last '/' belongs to a directory: "a.d/file" with ".txt" gives "a.d/file.txt".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    path = path.substr(0, dot);
  std::string out(path);
  out += ext;
  return out;
}

}  // namespace kor
