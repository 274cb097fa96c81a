// The file-server stand-in: its settings, and the serving of one
// connection (a child process of its own).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/remote/wire.h"

namespace korserver {

struct Settings {
  std::string listen = "127.0.0.1";
  int port = 6996;
  std::string root = ".";
  std::vector<std::string> users;  // empty: the account it runs as
  std::string host;                // the client's host must equal it, when given
  bool read_only = false;
  std::string notice;
  int level = 1;
  std::map<std::string, std::string> env;
  std::map<int, int> fail;  // request type -> error word
  std::string log;
};

// The report manager's byte files and directory scans: their handles
// stand above those of the other files.
inline constexpr int kReportFileBase = 20000;
inline constexpr int kReportScanHandle = 30000;
struct ReportReply {
  int result = 0;
  int error = 0;
  std::vector<unsigned char> payload;
};
bool is_report_request(const kor::wire::request_head& h, const unsigned char *p, size_t n);
// under_root maps a path of the client's to the file under the root
// (false for one that would leave it).
ReportReply serve_report(const kor::wire::request_head& h, const unsigned char *p, size_t n,
                         const std::function<bool(const std::string&, std::string&)>& under_root);

// Serves the connection on fd until it closes, is reset or breaks.
void serve_connection(int fd, const Settings& s);

}  // namespace korserver
