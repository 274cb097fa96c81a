// The integration server's configuration file, lib/korapi.conf: lines in
// sections ("[Dataset.name]", "[Broker.name]", "[Services.name]"), items
// "name = value" separated by commas, comments beginning with '#'.  Every
// text below is owned by the record that holds it; absent values are null.
#pragma once
#include <string>

#include "runtime/base/text/dyn_array.h"
#include "servers/integration/text/pair_list.h"

namespace kor {

// One line of a services section.
struct service_entry {
  char *program;
  char *parameters;
  char *login;
  char *min;
  char *max;
};

// What the reader gives for one data set.
struct dataset_config {
  char *host;             // broker section: Host, Port
  char *port;
  dyn_array *services;    // of service_entry, in file order
  char *broker;           // data set section
  char *services_name;
  char *timeout;
  char *max_connections;
  char *data_dir;
};

// The file's lines (dyn_array of char *): lines longer than 4094
// characters read as several, line ends removed, empty lines dropped.
// Null when the path is empty, the file cannot be read, or memory runs out.
dyn_array *read_config_lines(const char *path);
void free_config_lines(dyn_array *lines);

// The configuration of the data set (empty name: the bare "Dataset"
// section); null only when the record cannot be had.
dataset_config *read_dataset_config(const dyn_array *lines, const char *dataset);
void free_dataset_config(dataset_config *c);

// The lines of the first section of that name (ignoring case), comments
// left out: a new dyn_array of char *, empty without one; null when
// memory runs out.
dyn_array *config_section(const char *name, const dyn_array *lines);
// All items of the data set or broker section (suffix empty or null: the
// bare name) in one list; null when memory runs out.
pair_list *dataset_section(const dyn_array *lines, const char *suffix);
pair_list *broker_section(const dyn_array *lines, const char *suffix);
// One list per line of the services section: a dyn_array of pair_list *.
dyn_array *services_section(const dyn_array *lines, const char *suffix);
void free_services_section(dyn_array *services);

// The broker and the shutdown timeout the service uses, defaults and
// corrections applied: an empty Host is the local machine, a Port below 1
// (or no number, or beyond 65535) is 6800, a timeout below 1 is 300.
struct broker_settings {
  std::string host;
  int port;
  int timeout_seconds;
};
broker_settings service_broker_settings(const dataset_config *c);

inline constexpr int kDefaultBrokerPort = 6800;
inline constexpr int kDefaultShutdownTimeout = 300;
inline constexpr const char *kLocalBrokerHost = "localhost";

}  // namespace kor
