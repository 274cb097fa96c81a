// Framing of the DDE conversation's messages and the service directory.
#include "runtime/base/os/dde_wire.h"

#include <cstdlib>

namespace kor::dde_wire {

// Builds and splits length-prefixed messages, and finds the directory where services have their
// sockets; the length counts the kind byte plus the body, so a body of 5 bytes travels as 00 00 00
// 06, the kind and the 5 bytes.
std::string frame(char kind, const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size() + 1);
  std::string out;
  out.reserve(kHeaderSize + n);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  out += kind;
  out += body;
  return out;
}

int take_frame(std::string& buf, char& kind, std::string& body) {
  if (buf.size() < kHeaderSize) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < kHeaderSize; ++i) n = (n << 8) | static_cast<unsigned char>(buf[i]);
  // The kind byte is always counted, so 0 is invalid; refusing it also keeps n - 1 below from
  // wrapping.
  if (n == 0 || n > kMaxFrame) return -1;
  if (buf.size() < kHeaderSize + n) return 0;
  kind = buf[kHeaderSize];
  body = buf.substr(kHeaderSize + 1, n - 1);
  buf.erase(0, kHeaderSize + n);
  return 1;
}

std::string service_dir() {
  const char *d = std::getenv("KORDDEDIR");
  if (d && *d) return d;
  const char *x = std::getenv("XDG_RUNTIME_DIR");
  if (x && *x) return std::string(x) + "/korvel-dde";
  return "";
}

bool valid_service_name(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

}  // namespace kor::dde_wire
