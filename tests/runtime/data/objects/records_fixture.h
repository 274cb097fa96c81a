// What the record operations' tests share: a customer object CUST (an
// ISAM file keyed by an 8-character code, with two 4-character fields A
// and B), the data services installed, a lock pause that only moves the
// recording double's clock and counts (a test fails after 100 pauses
// rather than hang), and peers: the test program run again as a child
// that holds a record lock, writes in an open transaction or keeps a file
// open until the test lets it go.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "runtime/data/objects/data_services.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "tests/runtime/data/recman_fixture.h"
#include "tests/runtime/interp/exec_fixture.h"

extern char **environ;

namespace records_test {

using namespace exec_test;

// The child side of a peer: KOR_OBJ_PEER names the action, KOR_OBJ_FILE
// the record manager's file.  It says "ready" on standard output and
// waits for a line on standard input before it lets go.
//   lock:<code>     reads the record with that key under a record lock
//   txn:<record>    inserts the record inside a transaction, commits after the line
//   open            holds the file open
inline int peer_action(const std::string& what, const std::string& file) {
  rm_test::File f;
  if (int st = f.open(file)) return st;
  int st = 0;
  bool in_txn = false;
  if (what.rfind("lock:", 0) == 0) {
    std::string key = what.substr(5);
    key.resize(8, ' ');
    st = f.get(kor::recman_get_equal + kor::recman_lock_single, 0, key);
  } else if (what.rfind("txn:", 0) == 0) {
    rm_test::File t;
    uint16_t len = 0;
    st = kor::recman_call(kor::recman_begin_transaction, t.pos_block, nullptr, &len, t.key, 0);
    if (st == 0) st = f.insert(rm_test::rec(what.substr(4), 20));
    in_txn = st == 0;
  }
  if (st) return st;
  if (write(1, "ready\n", 6) != 6) return 1;
  char line[8];
  if (read(0, line, sizeof line) <= 0) return 2;
  if (in_txn) {
    rm_test::File t;
    uint16_t len = 0;
    st = kor::recman_call(kor::recman_end_transaction, t.pos_block, nullptr, &len, t.key, 0);
  }
  f.close();
  return st;
}

inline const bool peer_started = [] {
  const char *what = std::getenv("KOR_OBJ_PEER");
  if (what) _exit(peer_action(what, std::getenv("KOR_OBJ_FILE")));
  return true;
}();

// The parent side: started, ready, and let go on request.
class Peer {
 public:
  Peer(const std::string& what, const std::string& file) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string a = "KOR_OBJ_PEER=" + what, b = "KOR_OBJ_FILE=" + file, self = self_path();
    std::string tz = "TZ=UTC";
    char *argv[] = {self.data(), nullptr};
    char *envp[] = {a.data(), b.data(), tz.data(), nullptr};
    if (posix_spawn(&pid_, self.c_str(), &fa, nullptr, argv, envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    char buf[8] = {};
    ready_ = pid_ > 0 && read(out[0], buf, 6) == 6 && std::string(buf) == "ready\n";
    close(out[0]);
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
  }
  bool ready() const { return ready_; }
  // Lets go and waits for the peer's end; its exit status.
  int let_go() {
    if (pid_ <= 0) return -1;
    if (ready_ && write(to_, "go\n", 3) != 3) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string self_path() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    return self;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  bool ready_ = false;
};

// The record manager's status of one action of another process, which
// lets go at once.
inline int other_process(const std::string& what, const std::string& file) {
  return Peer(what, file).let_go();
}

class Records : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    char tmpl[] = "/tmp/korrecXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    kor::install_data_services();
    kor::object_state() = kor::ObjectState{};
    kor::transaction_state() = kor::TransactionState{};
    pauses = 0;
    on_pause = nullptr;
    clock = &services.gui;
    old_pause_ = kor::set_lock_pause(count_pause);
    code = b.add_field("code", 8, 'A');
    a = b.add_field("a", 4, 'A');
    bf = b.add_field("b", 4, 'A');
    r = b.add_field("r", kNum, 'N');
  }
  void TearDown() override {
    if (frame.loaded())
      run([] {
        kor::transaction_state() = kor::TransactionState{};
        kor::close_all_objects(1);
      });
    kor::set_lock_pause(old_pause_);
    ExecTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // The pause of the lock wait: the manual clock moves a second, the test
  // may act, and after 100 pauses the run ends.
  static void count_pause() {
    ++pauses;
    clock->advance(1000);
    if (on_pause) on_pause(pauses);
    if (pauses >= 100) {
      ADD_FAILURE() << "the lock wait did not end";
      throw kor_test::ProgramEnded{-100};
    }
  }

  // An object of 20 bytes keyed by code (index 1) with A at 8 and B at 12.
  uint32_t add_cust(const std::string& name, char letter, const std::string& file) {
    uint32_t o = b.add_object(name, letter, 20, file);
    b.add_record_field(o, code, 0);
    b.add_record_field(o, a, 8);
    b.add_record_field(o, bf, 12);
    if (letter == 'I' || letter == 'M') b.add_key_field(b.add_key(o, 1, 1), code);
    return o;
  }
  void load_objects() {
    load();
    kor::set_program(&frame);
    frame.table.walk(frame.table.head(ot::header::first_object), ot::object::size, ot::object::next,
                     [&](const ot::Rec& o) {
                       frame.objects[o.get(ot::object::number)].obj_flags =
                           o.get(ot::object::flags) | kor::of_at_start | kor::of_at_end;
                     });
  }
  // Creates (empties) the object's file.
  void create(uint32_t object) {
    ASSERT_EQ(kor::open_object(object, 0, kor::open_truncate, 0, true), 0) << kor::iserrno;
  }
  // The record buffer as code, A and B.
  void set_record(uint32_t object, const std::string& c, const std::string& av = "",
                  const std::string& bv = "") {
    unsigned char *rec = kor::record_area(object);
    std::memset(rec, ' ', 20);
    std::memcpy(rec, c.data(), std::min<size_t>(c.size(), 8));
    std::memcpy(rec + 8, av.data(), std::min<size_t>(av.size(), 4));
    std::memcpy(rec + 12, bv.data(), std::min<size_t>(bv.size(), 4));
  }
  std::string record(uint32_t object) {
    return std::string(reinterpret_cast<char *>(kor::record_area(object)), 20);
  }
  void put(uint32_t object, const std::string& c, const std::string& av = "",
           const std::string& bv = "") {
    set_record(object, c, av, bv);
    ASSERT_EQ(kor::insert_object(object, 0, nullptr), 0) << kor::iserrno;
  }
  // A keyed read of the code (mode 0x40: with LOCK).
  int read_key(uint32_t object, const std::string& c, uint32_t mode = 0) {
    set_record(object, c);
    return kor::get_by_key(object, mode, nullptr, 0);
  }
  std::string btr(const std::string& name) const { return dir + "/" + name + ".btr"; }
  std::string pending_message() { return services.screen.state().pending_message; }
  std::vector<std::string> boxes() { return services.screen.calls_of("confirm_box"); }
  std::vector<std::string> messages() { return services.screen.calls_of("message_line"); }

  // A list of key values, each an alpha literal.
  uint32_t key_values(const std::vector<std::string>& values) {
    uint32_t head = 0, last = 0;
    for (const std::string& v : values) {
      uint32_t e = b.op_alloc(ot::expr_list::size);
      Chain c;
      b.add_alpha_literal(c, v);
      b.set(e, ot::expr_list::item, c.first);
      if (last) b.set(last, ot::expr_list::next, e);
      else head = e;
      last = e;
    }
    return head;
  }
  // An access_desc.
  uint32_t access_desc(uint32_t object, int index, int count, uint16_t mode,
                       const std::vector<std::string>& values = {}, uint32_t fields = 0) {
    uint32_t acc = b.op_alloc(ot::access_desc::size);
    b.set(acc, ot::access_desc::object, object);
    b.set(acc, ot::access_desc::index, uint32_t(index));
    b.set(acc, ot::access_desc::key_count, uint32_t(count));
    b.set(acc, ot::access_desc::mode, mode);
    b.set(acc, ot::access_desc::fields, fields);
    b.set(acc, ot::access_desc::key_values, key_values(values));
    return acc;
  }

  // A name_list of objects or fields, prepended as the compiler does.
  uint32_t names(const std::vector<uint32_t>& items) {
    uint32_t head = 0;
    for (uint32_t item : items) {
      uint32_t e = b.op_alloc(ot::name_list::size);
      b.set(e, ot::name_list::item, item);
      b.set(e, ot::name_list::next, head);
      head = e;
    }
    return head;
  }

  // An ON ERROR status list.
  uint32_t status_list(const std::vector<int>& statuses) {
    uint32_t head = 0;
    for (int c : statuses) {
      uint32_t e = b.op_alloc(rc::error_code::size);
      b.set(e, rc::error_code::code, uint32_t(c));
      b.set(e, rc::error_code::next, head);
      head = e;
    }
    return head;
  }

  // A statement with an ON ERROR branch that sets r to 1.
  void on_error(Chain& main, uint32_t op) {
    Chain value;
    b.add_number(value, 1);
    b.add_assign(main, r, value.first);
    b.set(op, rc::op_owner::success, main.last);
  }

  inline static int pauses = 0;
  inline static std::function<void(int)> on_pause;
  inline static kor::PlainGui *clock = nullptr;
  std::string dir;
  uint32_t code = 0, a = 0, bf = 0, r = 0;

 private:
  kor::lock_pause_fn old_pause_ = nullptr;
};

}  // namespace records_test
