// Reading lib/korapi.conf: its lines, its sections, the data set's
// configuration, and the broker settings the service takes from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/integration/api_config.h"
#include "tests/support/install.h"

namespace {

using namespace kor;

// Each test writes its own korapi.conf into a temporary directory and reads it back through the
// real reader. What lines_of() and config_of() return belongs to the test, which must release it
// with free_config_lines() or free_dataset_config().
class ApiConfig : public ::testing::Test {
 protected:
  dyn_array *lines_of(const std::string& text) {
    dir.write("korapi.conf", text);
    return read_config_lines(dir.file("korapi.conf").c_str());
  }
  // The data set's configuration of the text, the lines freed.
  dataset_config *config_of(const std::string& text, const char *dataset) {
    dyn_array *lines = lines_of(text);
    // The lines are freed before any test looks at the result, so the configuration must hold its
    // own copies of the strings; one that pointed into the lines would dangle here.
    dataset_config *c = read_dataset_config(lines, dataset);
    free_config_lines(lines);
    return c;
  }
  static std::vector<std::string> texts(const dyn_array *a) {
    std::vector<std::string> out;
    // The array stores char pointers, so array_item() gives the address of a pointer. A null array
    // yields an empty vector, so a comparison through texts() does not tell null from empty.
    for (int32_t i = 0; a && i < a->count; ++i) out.push_back(*static_cast<char **>(array_item(a, i)));
    return out;
  }
  // A key that was not given is a null pointer, which must not reach a std::string constructor.
  static std::string value(const char *v) { return v ? v : "(absent)"; }
  static std::vector<std::string> programs(const dataset_config *c) {
    std::vector<std::string> out;
    // Here the array holds the service_entry structs themselves, not pointers to them as in the
    // line arrays.
    for (int32_t i = 0; c->services && i < c->services->count; ++i)
      out.push_back(value(static_cast<service_entry *>(array_item(c->services, i))->program));
    return out;
  }

  kor_test::TempDir dir;
};

// Named and bare sections carry different values, so a result shows which section it came from:
// broker.example or bare-host, orders,v2 or bare-program.
const char *kFile =
    "lines before any header\n"
    "[DATASET.SALES]\n"
    "broker = east, services = main\n"
    "timeout=90, max-connections=4\n"
    "# a comment inside the section\n"
    "data-dir=/srv/sales, timeout=7\n"
    "[ Broker.east ]\n"
    "Host=broker.example, Port=7001\n"
    "[Services.main]\n"
    "program='orders,v2', parameters=\"-x\", login=clerk, min=1, max=3\n"
    "   # not a service\n"
    "program=stock\n"
    "[Dataset]\n"
    "broker=east\n"
    "[Broker]\n"
    "Host=bare-host\n"
    "[Services]\n"
    "program=bare-program, min=2\n";

TEST_F(ApiConfig, DatasetBrokerAndServicesAsWritten) {
  dataset_config *c = config_of(kFile, "sales");  // the header in capitals is found
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(value(c->broker), "east");
  EXPECT_EQ(value(c->services_name), "main");
  EXPECT_EQ(value(c->timeout), "90");  // a key given twice: the first wins
  EXPECT_EQ(value(c->max_connections), "4");
  EXPECT_EQ(value(c->data_dir), "/srv/sales");
  EXPECT_EQ(value(c->host), "broker.example");  // a blank after '[' is found too
  EXPECT_EQ(value(c->port), "7001");
  // The comma inside the quotes does not split the value, and the indented # line makes no entry,
  // so three lines give two services.
  EXPECT_EQ(programs(c), (std::vector<std::string>{"orders,v2", "stock"}));
  const service_entry *first = static_cast<service_entry *>(array_item(c->services, 0));
  EXPECT_EQ(value(first->parameters), "-x");
  EXPECT_EQ(value(first->login), "clerk");
  EXPECT_EQ(value(first->min), "1");
  EXPECT_EQ(value(first->max), "3");
  const service_entry *second = static_cast<service_entry *>(array_item(c->services, 1));
  EXPECT_EQ(value(second->login), "(absent)");
  free_dataset_config(c);
}

TEST_F(ApiConfig, DatasetWithoutSectionUsesTheBareBrokerAndServices) {
  // An unknown data set does not fall back to [Dataset]: that would make broker "east". Only the
  // broker and services lookups go to their bare sections.
  dataset_config *c = config_of(kFile, "nowhere");
  ASSERT_NE(c, nullptr);
  for (const char *v : {c->broker, c->services_name, c->timeout, c->max_connections, c->data_dir})
    EXPECT_EQ(v, nullptr);
  EXPECT_EQ(value(c->host), "bare-host");
  // A missing port stays null at this stage; the default of 6800 is filled in later by
  // service_broker_settings().
  EXPECT_EQ(value(c->port), "(absent)");
  EXPECT_EQ(programs(c), (std::vector<std::string>{"bare-program"}));
  free_dataset_config(c);
  // Without a data set name the bare data set section names its broker.
  dataset_config *bare = config_of(kFile, "");
  // broker=east leads on to [Broker.east], while the lack of a services key leads to the bare
  // [Services].
  EXPECT_EQ(value(bare->broker), "east");
  EXPECT_EQ(value(bare->host), "broker.example");
  EXPECT_EQ(programs(bare), (std::vector<std::string>{"bare-program"}));
  free_dataset_config(bare);
}

TEST_F(ApiConfig, LinesAndSections) {
  // A line longer than 4094 characters is continued as a further item, not cut: 4094 + 906 = 5000.
  // Empty lines and the carriage return are dropped.
  std::string longline(5000, 'y');
  dyn_array *lines = lines_of("one\r\n\n\ntwo\n" + longline + "\nlast without end");
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"one", "two", std::string(4094, 'y'),
                                                    std::string(906, 'y'), "last without end"}));
  free_config_lines(lines);
  EXPECT_EQ(read_config_lines(dir.file("missing").c_str()), nullptr);
  EXPECT_EQ(read_config_lines(""), nullptr);

  // The header "[b" has no closing bracket: it ends section a but opens none, so the line after it
  // belongs to neither. A name stops at a blank, so "[C.d extra]" is c.d, and of two sections with
  // one name the first is used.
  dyn_array *file = lines_of(
      "[a]\nin a\n[b\nstill a: no name\n[]\nno name either\n[ [x] c ]\nnamed [x]\n"
      "\t[C.d extra]\nfirst c.d\n  #comment\n[c.d]\nsecond c.d\n");
  struct Case {
    const char *name;
    std::vector<std::string> lines;
  };
  for (const Case& k : std::vector<Case>{
           {"a", {"in a"}},
           {"[x]", {"named [x]"}},
           {"c.D", {"first c.d"}},
           {"b", {}},
           {"", {}},
           {"absent", {}}}) {
    // The section is a list of its own, freed like the whole file's lines, and the file's list
    // stays usable for the next case.
    dyn_array *s = config_section(k.name, file);
    EXPECT_EQ(texts(s), k.lines) << k.name;
    free_config_lines(s);
  }
  pair_list *items = dataset_section(file, nullptr);
  EXPECT_EQ(pair_list_count(items), 0);
  pair_list_free(items);
  free_config_lines(file);
}

TEST_F(ApiConfig, BrokerSettingsTakeDefaultsAndCorrections) {
  struct Case {
    const char *host, *port, *timeout;
    std::string want_host;
    int want_port, want_timeout;
  };
  // A port outside 1 to 65535, or one that is no number, becomes 6800. A timeout that is zero,
  // negative or no number becomes 300, and one too large for an int is held at 2147483647.
  const std::vector<Case> cases = {
      {"b.example", "7001", "90", "b.example", 7001, 90},
      {nullptr, nullptr, nullptr, kLocalBrokerHost, 6800, 300},
      {"", "0", "-5", kLocalBrokerHost, 6800, 300},
      {"h", "x", "0", "h", 6800, 300},
      {"h", "-1", "x", "h", 6800, 300},
      {"h", "70000", "99999999999", "h", 6800, 2147483647},
      {"h", "65535", "1", "h", 65535, 1},
  };
  for (const Case& k : cases) {
    std::string text = "[Dataset]\nbroker=b";
    if (k.timeout) text += ", timeout=" + std::string(k.timeout);
    text += "\n[Broker.b]\n";
    // An empty host is written as '' so that the key is present with an empty value; a null host
    // leaves the key out. Both must end in the default host.
    if (k.host) text += "Host=" + std::string(k.host) + (*k.host ? "" : "''") + ",";
    if (k.port) text += "Port=" + std::string(k.port);
    text += "\n";
    dataset_config *c = config_of(text, "");
    broker_settings s = service_broker_settings(c);
    EXPECT_EQ(s.host, k.want_host) << text;
    EXPECT_EQ(s.port, k.want_port) << text;
    EXPECT_EQ(s.timeout_seconds, k.want_timeout) << text;
    free_dataset_config(c);
  }
  // A null configuration is allowed and gives the defaults.
  broker_settings none = service_broker_settings(nullptr);
  EXPECT_EQ(none.port, 6800);
}

TEST_F(ApiConfig, ServicesSectionGivesOneListPerLine) {
  dyn_array *lines = lines_of(kFile);
  dyn_array *s = services_section(lines, "main");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 2);
  // The items are pointers to pair lists, one for each service line, and free_services_section()
  // releases them together with the array.
  pair_list *first = *static_cast<pair_list **>(array_item(s, 0));
  // program, parameters, login, min and max: five pairs, since the quoted comma starts no new one.
  EXPECT_EQ(pair_list_count(first), 5);
  free_services_section(s);
  free_config_lines(lines);
}

}  // namespace
