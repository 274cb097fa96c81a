// kordict-standin: the dictionary tool, as far as tests and the demo need
// it.
//
//   kordict-standin build DESCRIPTION DIR/NAME   writes the dictionary
//   kordict-standin dump DIR/NAME                prints it as a description
//   kordict-standin distribution DESCRIPTION DIR/NAME
//                                writes its distribution version NAMEO4.dat
//
// A description the compiler would refuse is reported on standard error
// as "DESCRIPTION:LINE: message" and nothing is written.  Exit code 0, 1
// for a refused description or a dictionary that cannot be written or
// read, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "runtime/data/file_driver.h"
#include "tools/standins/kordict/description.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: kordict-standin build DESCRIPTION DIR/NAME\n"
                       "       kordict-standin dump DIR/NAME\n"
                       "       kordict-standin distribution DESCRIPTION DIR/NAME\n");
  return 2;
}

// The description at the file, read and checked, handed to the writer.
int write_from(const std::string& description, const std::string& target,
               std::string (*writer)(const kordict::Description&, const std::string&)) {
  std::ifstream in(description, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "%s: can't read the description\n", description.c_str());
    return 1;
  }
  try {
    kordict::Description d = kordict::parse_description(text.str());
    kordict::check_description(d);
    std::string err = writer(d, target);
    if (!err.empty()) {
      std::fprintf(stderr, "%s: %s\n", target.c_str(), err.c_str());
      return 1;
    }
  } catch (const kordict::Refusal& r) {
    std::fprintf(stderr, "%s:%d: %s\n", description.c_str(), r.line, r.message.c_str());
    return 1;
  }
  return 0;
}

int dump(const std::string& path) {
  try {
    std::fputs(kordict::dump_dictionary(path).c_str(), stdout);
  } catch (const kordict::Refusal& r) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "build" && argc == 4) return write_from(argv[2], argv[3], kordict::write_dictionary);
  if (cmd == "distribution" && argc == 4) return write_from(argv[2], argv[3], kordict::write_distribution);
  if (cmd == "dump" && argc == 3) return dump(argv[2]);
  return usage();
}
