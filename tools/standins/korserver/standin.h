// The file-server stand-in: its settings, and the serving of one
// connection (a child process of its own).
#pragma once
#include <map>
#include <string>
#include <vector>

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

// Serves the connection on fd until it closes, is reset or breaks.
void serve_connection(int fd, const Settings& s);

}  // namespace korserver
