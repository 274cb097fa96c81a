// Database objects on a file server: opened by the OPEN statement with
// KORSERVER naming the stand-in, their files under its root, a name with
// a leading colon kept local, ISAM files held by a server of level 3,
// and a read-only server's refusals and notice.
#include <filesystem>

#include "runtime/data/file_server.h"
#include "runtime/data/objects/data_services.h"
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/run_hooks.h"
#include "tests/runtime/data/remote/remote_fixture.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace exec_test {

namespace {

namespace fs = std::filesystem;

class ServerObjects : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    char tmpl[] = "/tmp/korsrvobjXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directories(dir + "/root");
    kor::forget_file_servers();
    kor::install_data_services();
    // The object state belongs to the process, not to the fixture. A fresh one keeps
    // server_read_only or server_keeps_isam of one test from reaching the next.
    kor::object_state() = kor::ObjectState{};
    code = b.add_field("code", 8, 'A');
  }
  void TearDown() override {
    if (frame.loaded()) run([] { kor::close_all_objects(1); });
    run([] { kor::run_cleanup_hooks(kor::cleanup_file_services); });
    server.reset();
    kor::forget_file_servers();
    unsetenv("KORSERVER");
    unsetenv("KORSERVERPORT");
    ExecTest::TearDown();
    fs::remove_all(dir);
  }
  // The stand-in as the main server, connected as the engine does at start.
  void serve(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--root", dir + "/root", "--log", dir + "/server.log"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<remote_test::Standin>(args);
    setenv("KORSERVERPORT", std::to_string(server->port()).c_str(), 1);
    setenv("KORSERVER", "127.0.0.1", 1);
    kor::run_hooks().connect_server();
  }
  uint32_t add_cust(const std::string& name, char letter, const std::string& file) {
    uint32_t o = b.add_object(name, letter, 20, file);
    b.add_record_field(o, code, 0);
    b.add_key_field(b.add_key(o, 1, 1), code);
    return o;
  }
  void load_objects() {
    load();
    kor::set_program(&frame);
    // Marks each object as standing at both the start and the end of its file, the state of one
    // from which nothing has been read.
    frame.table.walk(frame.table.head(ot::header::first_object), ot::object::size, ot::object::next,
                     [&](const ot::Rec& o) {
                       frame.objects[o.get(ot::object::number)].obj_flags =
                           o.get(ot::object::flags) | kor::of_at_start | kor::of_at_end;
                     });
  }
  uint32_t open_op(Chain& main, uint32_t object, uint16_t mode) {
    uint32_t op = b.add_op(main, rc::OPEN);
    b.set(op, rc::op_first, b.add_open_desc(object, 0, mode));
    return op;
  }
  // Sends a record of its own by a direct object call, so the object's record buffer stays
  // untouched. The key must fit in the 20 bytes.
  int insert(uint32_t object, const char *key) {
    unsigned char rec[20];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, key, std::strlen(key));
    return kor::object_call(object, kor::op_insert, kor::file_call_flags(object),
                            kor::object_info(object).handle, rec, 20, 1, 0);
  }
  // Gives the first five characters, the length of the test keys, or the status as text, so a
  // failed read shows its number in the comparison.
  std::string read(uint32_t object, uint32_t mode) {
    unsigned char rec[21] = {};
    kor::ObjectInfo& info = kor::object_info(object);
    if (kor::object_call(object, kor::op_read, mode | kor::file_call_flags(object), info.handle, rec,
                         20, 1, 0) < 0)
      return "status " + std::to_string(kor::iserrno);
    return std::string(reinterpret_cast<char *>(rec), 5);
  }

  // Servers on 127.0.0.1, .2 and .3 (one port), KORSERVER unset; the
  // extra arguments of each.
  void serve_three(const std::vector<std::vector<std::string>>& extra) {
    int port = 0;
    for (int i = 0; i < 3; i++) {
      std::string root = dir + "/root" + std::to_string(i);
      fs::create_directories(root);
      std::vector<std::string> args{"--root", root, "--log", log(i)};
      args.insert(args.end(), extra[size_t(i)].begin(), extra[size_t(i)].end());
      three.push_back(std::make_unique<remote_test::Standin>(args, "127.0.0." + std::to_string(i + 1), port));
      port = three.back()->port();
    }
    setenv("KORSERVERPORT", std::to_string(port).c_str(), 1);
    unsetenv("KORSERVER");
    kor::run_hooks().connect_server();
  }
  std::string log(int i) { return dir + "/server" + std::to_string(i) + ".log"; }
  // Keeps begin, commit and abort in the order they were logged and drops the rest, so opens and
  // closes do not disturb the comparison.
  std::vector<int> transaction_requests(int i) {
    std::vector<int> out;
    for (int t : remote_test::request_types(log(i)))
      if (t == kor::op_begin || t == kor::op_commit || t == kor::op_abort) out.push_back(t);
    return out;
  }
  // Objects a, b and c on the three servers, opened.
  std::vector<uint32_t> open_three(uint32_t *local = nullptr) {
    std::vector<uint32_t> objects;
    Chain main;
    for (int i = 0; i < 3; i++) {
      // The address before the colon chooses the server. The three objects can share the name
      // "file" because each server has a root of its own.
      objects.push_back(add_cust(std::string(1, char('a' + i)), 'I',
                                 "127.0.0." + std::to_string(i + 1) + ":file"));
      open_op(main, objects.back(), kor::open_create_mode);
    }
    if (local) {
      *local = add_cust("local", 'I', ":" + dir + "/local");
      open_op(main, *local, kor::open_create_mode);
    }
    load_objects();
    Ended e = execute(main.first);
    // The function returns a value, which rules out ASSERT here; a failed open is reported and the
    // test goes on.
    EXPECT_FALSE(e.ended) << last_shown();
    return objects;
  }

  std::string dir;
  uint32_t code = 0;
  std::unique_ptr<remote_test::Standin> server;
  // Element i listens on 127.0.0.(i + 1) and writes log(i).
  std::vector<std::unique_ptr<remote_test::Standin>> three;
};

TEST_F(ServerObjects, BeginWorkFailingOnTheThirdServerAbortsTheOthersAndTheLocalOne) {
  // Only the third server gets --fail, which makes it answer with status 77, the number expected
  // in iserrno below.
  serve_three({{}, {}, {"--fail", "16:77"}});
  std::vector<uint32_t> objects = open_three();
  // The top four bits of the flags hold the server's slot, counted from 1: object a has 1 << 28, b
  // has 2 << 28 and c has 3 << 28.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(kor::object_info(objects[size_t(i)]).obj_flags & kor::flag_server_slot,
              uint32_t(i + 1) << 28);
  EXPECT_EQ(kor::begin_transaction(0, 0), -1);
  EXPECT_EQ(kor::iserrno, 77);
  EXPECT_EQ(kor::transaction_state().active, 0);
  EXPECT_FALSE(kor::in_transaction());
  run([] { kor::run_cleanup_hooks(kor::cleanup_file_services); });
  // The servers are stopped before their logs are read. The first two show an abort after their
  // begin; the third, whose begin failed, is not sent one.
  for (auto& s : three) s->stop();
  EXPECT_EQ(transaction_requests(0), (std::vector<int>{kor::op_begin, kor::op_abort}));
  EXPECT_EQ(transaction_requests(1), (std::vector<int>{kor::op_begin, kor::op_abort}));
  EXPECT_EQ(transaction_requests(2), (std::vector<int>{kor::op_begin}));
}

TEST_F(ServerObjects, CommitReportsTheFailingServerWhileTheLocalFileKeepsTheCommit) {
  serve_three({{}, {"--fail", "17:88"}, {}});
  uint32_t local = 0;
  open_three(&local);
  ASSERT_EQ(kor::begin_transaction(0, 0), 0) << kor::iserrno;
  std::memcpy(kor::record_area(local), "K0001   ", 8);
  ASSERT_EQ(kor::insert_object(local, 0, nullptr), 0) << kor::iserrno;
  // The call reports the second server's 88, yet the transaction is over and the local insert
  // stays. A failed commit therefore does not mean that nothing was written.
  EXPECT_EQ(kor::commit_transaction(), -1);
  EXPECT_EQ(kor::iserrno, 88);
  EXPECT_FALSE(kor::in_transaction());
  EXPECT_EQ(read(local, kor::mode_first), "K0001");
  EXPECT_TRUE(fs::exists(dir + "/local.btr"));
}

TEST_F(ServerObjects, ObjectsOpenOnTheMainServerAndAColonKeepsOneLocal) {
  serve();
  uint32_t cust = add_cust("cust", 'I', "cust");
  uint32_t notes = add_cust("notes", 'T', "notes.txt");
  uint32_t local = add_cust("local", 'I', ":" + dir + "/local");
  Chain main;
  open_op(main, cust, kor::open_create_mode);
  open_op(main, notes, kor::open_create_mode);
  open_op(main, local, kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  // An ISAM object's file gets the ending .btr, while the text object's name is used as it stands.
  // The last of these checks makes sure the path after the colon was not also created below the
  // server's root.
  EXPECT_TRUE(fs::exists(dir + "/root/cust.btr"));
  EXPECT_TRUE(fs::exists(dir + "/root/notes.txt"));
  EXPECT_TRUE(fs::exists(dir + "/local.btr"));
  EXPECT_FALSE(fs::exists(dir + "/root" + dir + "/local.btr"));
  EXPECT_TRUE(kor::object_info(local).obj_flags & kor::of_local);
  EXPECT_EQ(kor::object_info(cust).obj_flags & kor::flag_server_slot, 0u)
      << "the main server's files carry no slot";
  // Without --level the object is on the server but not held by it; the test with level 3 expects
  // the opposite.
  EXPECT_FALSE(kor::object_info(cust).obj_flags & kor::of_server_held);
  // K0002 goes in first, so reading K0001 first shows the order of the key and not that of
  // insertion.
  ASSERT_EQ(insert(cust, "K0002"), 0) << kor::iserrno;
  ASSERT_EQ(insert(cust, "K0001"), 0) << kor::iserrno;
  EXPECT_EQ(read(cust, kor::mode_first), "K0001");
  EXPECT_EQ(read(cust, kor::mode_next), "K0002");
  EXPECT_EQ(read(cust, kor::mode_prev), "K0001");
}

TEST_F(ServerObjects, ALevelThreeServerHoldsTheIsamFiles) {
  serve({"--level", "3"});
  uint32_t cust = add_cust("cust", 'I', "cust");
  Chain main;
  open_op(main, cust, kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  // The first flag describes the connection, the second the object opened over it.
  EXPECT_TRUE(kor::object_state().server_keeps_isam);
  EXPECT_TRUE(kor::object_info(cust).obj_flags & kor::of_server_held);
}

// A screen's PRIMARY on a server that holds ISAM files pages through its
// scroll log: GET NEXT and PREVIOUS inside the log re-read the logged
// records, and past its end the object is placed at the record in its
// buffer and reads on from the file.
TEST_F(ServerObjects, AServerHeldObjectPagesThroughItsLogAndReadsOnPastIt) {
  serve({"--level", "3"});
  uint32_t cust = add_cust("cust", 'I', "cust");
  uint32_t screen = b.add_proc("entry", 1);  // a data-entry screen on cust
  b.set(screen, ot::proc::primary, cust);
  b.set(screen, ot::proc::proc_flags, 1);
  Chain main;
  open_op(main, cust, kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  for (const char *k : {"K0001", "K0002", "K0003", "K0004", "K0005"}) ASSERT_EQ(insert(cust, k), 0);
  kor::ObjectInfo& info = kor::object_info(cust);
  ASSERT_TRUE(info.obj_flags & kor::of_server_held);
  // The log is made and attached by hand, so the test also owns it: it is detached from the object
  // further down and freed at the end.
  kor::scroll_log *log = kor::new_program_log(18);
  info.scroll_log = log;
  // Returns the key now in the record buffer, the status of a failed read, or the message if the
  // program ended, so each step below is a single comparison.
  auto get = [&](uint32_t mode) -> std::string {
    kor::Access a;
    a.object = cust;
    a.mode = mode;
    std::string out;
    Ended e = run([&] {
      if (kor::get_statement(a, 2, 0) != 0) out = "status " + std::to_string(kor::iserrno);
      else out.assign(reinterpret_cast<const char *>(kor::record_area(cust)), 5);
    });
    return e.ended ? "ended: " + last_shown() : out;
  };
  namespace ad = ot::access_desc;
  EXPECT_EQ(get(ad::FIRST), "K0001");
  EXPECT_EQ(get(ad::NEXT), "K0002");
  EXPECT_EQ(get(ad::NEXT), "K0003");
  EXPECT_EQ(log->count, 3);
  EXPECT_EQ(get(ad::PREVIOUS), "K0002");  // from the log
  EXPECT_EQ(get(ad::PREVIOUS), "K0001");
  // Going back from the log's first record fails but still moves the position before it, which is
  // why the next GET NEXT gives K0001 and not K0002.
  EXPECT_EQ(get(ad::PREVIOUS), "status 10004");
  EXPECT_EQ(get(ad::NEXT), "K0001");
  EXPECT_EQ(get(ad::NEXT), "K0002");
  EXPECT_EQ(get(ad::NEXT), "K0003");
  EXPECT_EQ(log->count, 3);               // nothing appended while inside the log
  // The log held three records and the position was on the last. This read and the next come from
  // the file and are added, which brings the count to 5.
  EXPECT_EQ(get(ad::NEXT), "K0004");      // past the log: from the file
  EXPECT_EQ(get(ad::NEXT), "K0005");
  EXPECT_EQ(log->count, 5);
  EXPECT_EQ(get(ad::NEXT), "status 110");

  // Entered backwards, the screen stays on the record it holds: its log
  // is emptied and the next GET NEXT gives that record again.
  EXPECT_EQ(get(ad::FIRST), "K0001");
  EXPECT_EQ(get(ad::NEXT), "K0002");
  // The object stands on K0002 when the screen is entered with -1. Emptying the log alone would
  // make the next read give K0003; the object is also placed so that K0002 comes again.
  kor::position_primary(screen, -1);
  EXPECT_EQ(log->count, 0);
  EXPECT_EQ(get(ad::NEXT), "K0002");
  EXPECT_EQ(get(ad::NEXT), "K0003");
  EXPECT_EQ(get(ad::PREVIOUS), "K0002");

  // Without a log an internal PREVIOUS (SERIAL, EXTRACT) of a forward
  // object is refused.
  info.scroll_log = nullptr;
  EXPECT_EQ(get(ad::FIRST), "K0001");
  kor::Access a;
  a.object = cust;
  a.mode = ad::PREVIOUS;
  // The second argument is 1 here, where the screen's reads above pass 2. It gives the same status
  // 10004 as running off the top of the log.
  EXPECT_EQ(kor::get_statement(a, 1, 0), -1);
  EXPECT_EQ(kor::iserrno, 10004);
  kor::free_scroll_log(log);
}

TEST_F(ServerObjects, AReadOnlyServerRefusesTruncateAndOpensCreateReadOnly) {
  serve({"--read-only", "--notice", "Closed for the audit"});
  EXPECT_EQ(kor::run_hooks().server_db_state(), 2);
  // The notice given to the server at its start reaches the client word for word as the reason for
  // the state.
  EXPECT_EQ(kor::run_hooks().server_db_reason(), "Closed for the audit");
  EXPECT_TRUE(kor::object_state().server_read_only);
  { std::ofstream(dir + "/root/notes.txt") << "kept\r\n"; }
  uint32_t notes = add_cust("notes", 'T', "notes.txt");
  Chain create, truncate;
  open_op(create, notes, kor::open_create_mode);
  open_op(truncate, notes, kor::open_truncate);
  load_objects();
  // Opening with create succeeds because the file is already there, but the object is marked
  // read-only and the insert below fails with 101.
  ASSERT_FALSE(execute(create.first).ended) << last_shown();
  EXPECT_TRUE(kor::object_info(notes).obj_flags & kor::of_read_only);
  std::memcpy(kor::record_area(notes), "K0009   ", 8);
  EXPECT_NE(kor::insert_object(notes, 0, nullptr), 0);
  EXPECT_EQ(kor::iserrno, 101);
  // Truncating would empty the file, so this open is refused outright and ends the run with 113 in
  // the message.
  EXPECT_TRUE(execute(truncate.first).ended);
  EXPECT_NE(last_shown().find("113"), std::string::npos) << last_shown();
  std::ifstream f(dir + "/root/notes.txt");
  std::string line;
  std::getline(f, line);
  // getline drops only the line feed, so the carriage return written with the text is still there.
  // The line shows that neither the insert nor the truncate reached the file.
  EXPECT_EQ(line, "kept\r");
}

TEST_F(ServerObjects, AtExitTheFileServicesCloseAndDisconnect) {
  serve();
  uint32_t cust = add_cust("cust", 'I', "cust");
  Chain main;
  open_op(main, cust, kor::open_create_mode);
  load_objects();
  ASSERT_FALSE(execute(main.first).ended) << last_shown();
  // The objects are closed first and the services after them, the order in which the log is then
  // expected to end: close all, then reset.
  run([] { kor::close_all_objects(1); });
  kor::run_cleanup_hooks(kor::cleanup_file_services);
  server->stop();
  std::vector<int> types = remote_test::request_types(dir + "/server.log");
  // Stops the test when the log is too short, since size() - 2 would wrap round to a huge index.
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[types.size() - 2], kor::op_close_all);
  EXPECT_EQ(types.back(), kor::op_reset);
  // Disconnecting does not switch the mode off; it still reads as on after the cleanup.
  EXPECT_EQ(kor::file_server_mode(), kor::server_mode::on);
}

}  // namespace
}  // namespace exec_test
