// The connection step: the opening request and its challenge, the
// connection string, the user and password check, the dictionary and the
// data directory, and the connection status.
#include "servers/odbc/connect.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "runtime/base/install/user.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/file_server.h"
#include "servers/odbc/backend.h"
#include "servers/odbc/channel.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "servers/odbc/guard.h"
#include "servers/odbc/passwords.h"
#include "servers/odbc/trace.h"

namespace kor::odbc {

namespace {

constexpr size_t kLoginMax = 63;
constexpr size_t kHostMax = 29;

// Statuses of the connection reply.
enum : int {
  ST_CONNECTED = 0, ST_NO_RIGHT = 1, ST_NO_DIRECTORY = 2, ST_INCOMPLETE = 2,
  ST_UNKNOWN_USER = 13, ST_NO_DICTIONARY = 9997, ST_BAD_CHOICE = 9998,
};

// The challenge: three 5-bit groups of the time plus a counter that
// advances by a fixed step each time one is made.
int challenge() {
  static unsigned counter = 0x2f1d;
  counter += 0x3b5;
  unsigned sum = unsigned(std::time(nullptr)) + counter;
  return int(((sum >> 2) & 0x1f) | (((sum >> 9) & 0x1f) << 5) | (((sum >> 17) & 0x1f) << 10));
}

// The connection string's entries, copied out of the frame buffer.
struct connection_info {
  std::optional<std::string> dsn, uid, pwd, dir, host, dno;
  ~connection_info() {
    if (pwd && !pwd->empty()) explicit_bzero(pwd->data(), pwd->size());
  }
};

struct key_slot {
  const char *key;
  std::optional<std::string> connection_info::*slot;
};
const key_slot kKeys[] = {
    {"DSN=", &connection_info::dsn}, {"UID=", &connection_info::uid},
    {"PWD=", &connection_info::pwd}, {"DIR=", &connection_info::dir},
    {"HOST=", &connection_info::host}, {"DNO=", &connection_info::dno},
};

// Calls visit(entry start, value start or null, entry end) for each
// entry of the text: blanks and ';' before an entry are skipped, a value
// runs to the next ';'.
template <class Visit>
void each_entry(const std::string& text, Visit visit) {
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == ';')) ++i;
    if (i >= n) break;
    size_t start = i;
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = n;
    visit(start, end);
    i = end + 1;
  }
}

const key_slot *key_of(const std::string& text, size_t start) {
  for (const key_slot& k : kKeys)
    if (text.compare(start, std::strlen(k.key), k.key) == 0) return &k;
  return nullptr;
}

connection_info parse_connection(const std::string& text) {
  connection_info info;
  each_entry(text, [&](size_t start, size_t end) {
    const key_slot *k = key_of(text, start);
    if (!k || start + std::strlen(k->key) > end) return;
    size_t from = start + std::strlen(k->key);
    std::optional<std::string>& slot = info.*(k->slot);
    if (slot && !slot->empty()) explicit_bzero(slot->data(), slot->size());
    slot = text.substr(from, end - from);
  });
  return info;
}

// The text as traced: every PWD entry keeps its key and loses its value.
std::string without_password(const std::string& text) {
  std::string out;
  size_t copied = 0;
  each_entry(text, [&](size_t start, size_t end) {
    const key_slot *k = key_of(text, start);
    if (!k || k->slot != &connection_info::pwd) return;
    size_t value = start + std::strlen(k->key);
    out.append(text, copied, value - copied);
    copied = end;
  });
  out.append(text, std::min(copied, text.size()), std::string::npos);
  return out;
}

// A decimal number, 0 for a text that is not one.
long decimal(const std::string& text) {
  char *end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? 0 : v;
}

void reply(int status, int detail) {
  put_frame(status, detail, nullptr, 0);
  send_frame();
}

// Steps 9: the dictionary choice, 9998 when it cannot be had.
int dictionary_choice(const connection_info& info, int& status) {
  if (status != ST_CONNECTED || !info.dno) return 0;
  long choice = decimal(*info.dno);
  const char *user_dict = std::getenv("KORUSRDICT");
  if (choice < 0 || choice > 2 || (choice == 1 && (!user_dict || !*user_dict))) {
    status = ST_BAD_CHOICE;
    return 0;
  }
  return int(choice);
}

// Opens the dictionary of the choice under the protected point; false
// when it could not be opened (or an exit request came from inside).
bool open_chosen_dictionary(int choice) {
  trace("About to open dictionary\n");
  int& state = dictionary_open_state();
  state = 1;
  int result = -1;
  bool ran = run_protected([&] {
    const char *name = choice == 2 ? nullptr : std::getenv(choice == 1 ? "KORUSRDICT" : "KORDICT");
    result = open_dictionary(name, true);
  });
  if (ran && result == 0 && state == 1) {
    state = 0;
    return true;
  }
  state = -1;
  return false;
}

}  // namespace

void connect_client() {
  trace("New connection (pid=%d)\n", int(getpid()));
  if (read_head() != 0) {
    trace("read_head errno=%d\n", errno);
    tidy_up(-2);
  }
  if (frame_word(1) != RQ_OPEN) tidy_up(-3);
  reply(0, challenge());
  if (read_head() != 0) tidy_up(-4);
  if (frame_word(1) != RQ_CONNECT) tidy_up(-5);

  int length = frame_word(3);
  std::string text(reinterpret_cast<const char *>(frame_data()), size_t(length));
  text.resize(std::strlen(text.c_str()));
  trace("%s\n", without_password(text).c_str());
  connection_info info = parse_connection(text);
  explicit_bzero(text.data(), text.size());
  explicit_bzero(frame_data(), size_t(length));
  wipe_area_data(length);
  if (!info.dsn || !info.uid || !info.pwd) {
    trace("Incomplete connection info\n");
    reply(ST_INCOMPLETE, 0);
    tidy_up(-1);
  }

  int status = ST_CONNECTED;
  std::string login = *info.uid;
  lower_str(login);
  if (login.size() > kLoginMax) login.resize(kLoginMax);
  user_entry entry;
  bool known = find_user_entry(login, entry) == 0;
  bool password_ok = check_password(login, *info.pwd);
  if (known && password_ok) {
    user_profile().login = login;
    apply_user_profile(entry);
  } else {
    status = ST_UNKNOWN_USER;
  }

  int choice = dictionary_choice(info, status);
  if (status == ST_CONNECTED && info.dir && !info.dir->empty() && chdir(info.dir->c_str()) != 0)
    status = ST_NO_DIRECTORY;
  if (!open_chosen_dictionary(choice)) {
    status = ST_NO_DICTIONARY;
    trace("Dictionary open error %d\n", int(iserrno));
  }
  if (status == ST_CONNECTED && !(user_profile().rights & 2)) status = ST_NO_RIGHT;
  if (status == ST_CONNECTED) {
    user_profile().rights &= ~8u;
    std::string host = info.host && !info.host->empty() ? *info.host : login;
    set_tty_name(host.substr(0, kHostMax).c_str());
    bool with_dir = info.dir && !info.dir->empty();
    status = set_data_directory("KORVEL ODBC", with_dir ? info.dir->c_str() : nullptr);
  }
  trace("Connection status = %d\n", status);
  reply(status, kConnectReplyDetail);
  if (status != ST_CONNECTED) tidy_up(-1);
}

bool user_may_read(const char *table) {
  return check_db_permission(user_profile().login.c_str(), nullptr, table) >= 0;
}

}  // namespace kor::odbc
