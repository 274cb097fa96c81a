// Files on a file server through the drivers: ISAM and text files
// created, written, read by key and in order, updated with a field list,
// deleted and committed on the stand-in, with every remote read one
// request; local names, bounds and failures of the exchange.
#include <filesystem>

#include "runtime/data/textfiles/textfiles.h"
#include "tests/runtime/data/remote/remote_fixture.h"

namespace remote_test {
namespace {

namespace fs = std::filesystem;
using drv_test::ObjectTable;
using drv_test::Record;
namespace ot = kor::optab;

class RemoteFiles : public RemoteTest {
 protected:
  void start(std::vector<std::string> extra = {}) {
    fs::create_directories(root());
    std::vector<std::string> args{"--root", root(), "--log", log_path()};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<Standin>(args);
    use_port(server->port());
    setenv("KORSERVER", "127.0.0.1", 1);
    ASSERT_EQ(connect_server(""), 0);  // as the engine does at start
  }
  std::string root() { return dir / "root"; }
  // Reads the log again at each call and counts from its beginning. A test interested in one
  // stretch takes the count before it and subtracts.
  int count(int type) {
    int n = 0;
    for (int t : request_types(log_path())) n += t == type;
    return n;
  }

  // Customers: id (4-byte signed, the key), name (12 bytes), balance (2 bytes).
  void customers() {
    // The fields lie one after another: id at 0, name at 4, balance at 16, 18 bytes in all.
    // customer() and the checks use these offsets as plain numbers, and keys[0] repeats the key's
    // place and length, so a change of layout must be made in all of them.
    id = t.field("id", drv_test::int32_signed);
    name = t.field("name", 12);
    balance = t.field("balance", drv_test::int16_signed);
    t.key(1, false, {id});
    t.publish();
    keys[0].dups_allowed = 0;
    keys[0].n_segments = 1;
    keys[0].seg[0] = {0, 4, seg_int32};
  }
  // Builds a full record at the offsets above. For a keyed read just the id matters, so tests pass
  // an empty name and a zero balance, which the read then fills.
  Record customer(int32_t n, const std::string& who, int16_t bal) {
    Record r(t.length);
    r.put(0, n, 4);
    r.text(4, who, 12);
    r.put(16, bal, 2);
    return r;
  }
  // Fills in the arguments that stay the same for customers. Key 1 is the id, and fields 0 means
  // no field list, so whole records are moved.
  int isam(int op, uint32_t flags, int handle, Record& r, int key_no = 1, uint32_t fields = 0) {
    return btrieve_driver(op, flags, handle, r.data(), t.length, keys, key_no, t.obj(), fields);
  }

  // Stays null in the tests that use a RawPeer instead of start().
  std::unique_ptr<Standin> server;
  ObjectTable t;
  uint32_t id = 0, name = 0, balance = 0;
  key_desc keys[1]{};
};

TEST_F(RemoteFiles, IsamFileLivesOnTheServer) {
  start();
  customers();
  std::string file = "cust";
  int h = btrieve_driver(op_open, open_create, 0, file.data(), t.length, keys, 1, t.obj(), 0);
  ASSERT_GE(h, 0) << io_error_text(-1);
  EXPECT_EQ(file_server_mode(), server_mode::on);
  // The rows go in out of key order, 30, 10, 20, so the reads below can come back as 10, 20, 30
  // only by following the key and not the order of insertion.
  for (auto [n, who, bal] : {std::tuple{30, "Carol", 3}, {10, "Alice", -1}, {20, "Bob", 2}}) {
    Record r = customer(n, who, int16_t(bal));
    ASSERT_EQ(isam(op_insert, 0, h, r), 0) << io_error_text(-1);
  }
  // The driver was given "cust"; the file appears as cust.btr under the server's root and not in
  // the test's own directory.
  EXPECT_TRUE(fs::exists(root() + "/cust.btr"));
  EXPECT_FALSE(fs::exists(dir / "cust.btr"));

  int reads_before = count(op_read);
  Record r = customer(20, "", 0);
  ASSERT_EQ(isam(op_read, 0, h, r), 0) << io_error_text(-1);
  EXPECT_EQ(r.text(4, 12), "Bob         ");
  // From 20 the next record is 30. Two steps back pass 20 and reach 10, and a third finds nothing
  // before it and reports the end of the file.
  ASSERT_EQ(isam(op_read, mode_next, h, r), 0);
  EXPECT_EQ(r.get(0, 4), 30);
  ASSERT_EQ(isam(op_read, mode_prev, h, r), 0);
  ASSERT_EQ(isam(op_read, mode_prev, h, r), 0);
  EXPECT_EQ(r.get(0, 4), 10);
  EXPECT_EQ(r.get(16, 2), -1) << "a negative binary comes back as it went";
  EXPECT_EQ(isam(op_read, mode_prev, h, r), -1);
  EXPECT_EQ(iserrno, st_end_of_file);
  shutdown_file_services();
  // The five are the keyed read, one next and three previous reads. The last of them failed but
  // still cost a request.
  EXPECT_EQ(count(op_read) - reads_before, 5) << "one request a read";
}

TEST_F(RemoteFiles, UpdateWithAFieldListDeleteAndCommit) {
  start();
  customers();
  std::string file = "cust";
  int h = btrieve_driver(op_open, open_create, 0, file.data(), t.length, keys, 1, t.obj(), 0);
  ASSERT_GE(h, 0);
  Record r = customer(1, "Dora", 5);
  // Begin and commit take handle -1, as they belong to no single file; the inserts between them
  // name the file and carry flag_transaction.
  ASSERT_EQ(isam(op_begin, 0, -1, r), 0) << io_error_text(-1);
  ASSERT_EQ(isam(op_insert, flag_transaction, h, r), 0);
  Record eve = customer(2, "Eve", 6);
  ASSERT_EQ(isam(op_insert, flag_transaction, h, eve), 0);
  ASSERT_EQ(isam(op_commit, 0, -1, r), 0) << io_error_text(-1);

  // The list is added after customers() has published the table, so the table is published again
  // before the list is used.
  uint32_t only_balance = t.field_list({balance});
  t.publish();
  Record read = customer(1, "", 0);
  ASSERT_EQ(isam(op_read, 0, h, read), 0);
  read.put(16, 99, 2);
  read.text(4, "Changed", 12);  // not in the list: not written
  // mode_current updates the record last read on this handle, so the read above has to come first.
  // The list limits the update to the balance.
  ASSERT_EQ(isam(op_update, mode_current, h, read, 1, only_balance), 0) << io_error_text(-1);
  Record back = customer(1, "", 0);
  ASSERT_EQ(isam(op_read, 0, h, back), 0);
  EXPECT_EQ(back.get(16, 2), 99);
  EXPECT_EQ(back.text(4, 12), "Dora        ");

  // A read of the listed fields fills only those.
  Record listed(t.length);
  // The buffer starts with id 2 as the key and a name that differs from Eve's. After the read the
  // balance is Eve's 6, while the name still holds the old text, since it is not in the list.
  listed.put(0, 2, 4);
  listed.text(4, "untouched", 12);
  ASSERT_EQ(isam(op_read, 0, h, listed, 1, only_balance), 0);
  EXPECT_EQ(listed.get(16, 2), 6);
  EXPECT_EQ(listed.text(4, 12), "untouched   ");

  // back still holds id 1 from its earlier read, so this reads and then deletes Dora's record.
  // Repeating the read with the same key must then find nothing.
  ASSERT_EQ(isam(op_read, 0, h, back), 0);
  ASSERT_EQ(isam(op_delete, 0, h, back), 0) << io_error_text(-1);
  EXPECT_EQ(isam(op_read, 0, h, back), -1);
  EXPECT_EQ(iserrno, st_not_found);

  stat_record st{};
  // The key number chooses what op_stat returns: 0 fills a stat_record for the file, 1 the
  // description of the first key. The buffer passed must be of the matching type.
  ASSERT_EQ(btrieve_driver(op_stat, 0, h, &st, t.length, keys, 0, t.obj(), 0), 0);
  EXPECT_EQ(st.n_indexes, 1);
  EXPECT_EQ(st.record_length, t.length);
  EXPECT_EQ(st.n_records, -1) << "not known, as the local driver says";
  key_desc k{};
  ASSERT_EQ(btrieve_driver(op_stat, 0, h, &k, t.length, keys, 1, t.obj(), 0), 0);
  EXPECT_EQ(k.seg[0].length, 4);
  EXPECT_EQ(k.seg[0].seg_type, seg_int32);
}

// The server keeps the file as the driver keeps one here: the same
// customers written over the server and here make the same file, and
// either file reads the same both ways, binary fields in or out of the key.
TEST_F(RemoteFiles, ARecordHasTheSameBytesOverTheServerAndHere) {
  start();
  customers();
  uint32_t only_balance = t.field_list({balance});
  t.publish();
  // The values show up a wrong byte order or a lost sign: 300 is 0x012c and 258 is 0x0102, both
  // with two unlike low bytes, and -7 must sort before 10, which it would not as an unsigned key.
  const std::vector<std::tuple<int32_t, const char *, int16_t>> rows = {
      {300, "Carol", -3}, {10, "Alice", 258}, {-7, "Zed", 1}};
  // The local file is also placed under the server's root, so that the server can open it later by
  // the name "here".
  std::string served = "cust", here = root() + "/here";
  int remote_h = btrieve_driver(op_open, open_create, 0, served.data(), t.length, keys, 1, t.obj(), 0);
  // flag_local keeps this open and the later calls on its handle here, though a file server is
  // connected.
  int local_h = btrieve_driver(op_open, open_create | flag_local, 0, here.data(), t.length, keys, 1, t.obj(), 0);
  ASSERT_GE(remote_h, 0) << io_error_text(-1);
  ASSERT_GE(local_h, 0) << io_error_text(-1);
  for (auto [n, who, bal] : rows) {
    Record a = customer(n, who, bal), b = customer(n, who, bal);
    ASSERT_EQ(isam(op_insert, 0, remote_h, a), 0) << io_error_text(-1);
    ASSERT_EQ(isam(op_insert, flag_local, local_h, b), 0) << io_error_text(-1);
  }
  // The same change is made in both files: over the server with the field list, here with the
  // whole record. Just the balance differs from what was read, so both ways must leave the same
  // record. The id 10 stays in changed and serves as the key of the second read.
  Record changed = customer(10, "", 0);
  ASSERT_EQ(isam(op_read, 0, remote_h, changed), 0);
  changed.put(16, -300, 2);
  ASSERT_EQ(isam(op_update, mode_current, remote_h, changed, 1, only_balance), 0);
  ASSERT_EQ(isam(op_read, flag_local, local_h, changed), 0);
  changed.put(16, -300, 2);
  ASSERT_EQ(isam(op_update, mode_current | flag_local, local_h, changed), 0);

  // Read back over the server and here, each file the other way.
  std::string local_name = "here", served_name = root() + "/cust";
  // Two more handles cross the files over: the local file is opened through the server and the
  // served file here. With the first two, this gives the four combinations read below.
  int other_remote = btrieve_driver(op_open, 0, 0, local_name.data(), t.length, keys, 1, t.obj(), 0);
  int other_local = btrieve_driver(op_open, flag_local, 0, served_name.data(), t.length, keys, 1, t.obj(), 0);
  ASSERT_GE(other_remote, 0) << io_error_text(-1);
  ASSERT_GE(other_local, 0) << io_error_text(-1);
  struct side {
    const char *what;
    int handle;
    uint32_t flags;
  };
  for (side s : {side{"served file over the server", remote_h, 0u}, side{"local file over the server", other_remote, 0u},
                 side{"local file here", local_h, flag_local}, side{"served file here", other_local, flag_local}}) {
    std::vector<std::string> seen;
    Record r = customer(0, "", 0);
    // The first pass reads with mode_first and later ones with mode_next, until a read returns
    // something other than 0. The rows must come in signed key order, -7, 10, 300.
    for (uint32_t mode = mode_first; isam(op_read, s.flags | mode, s.handle, r) == 0; mode = mode_next)
      seen.push_back(std::to_string(r.get(0, 4)) + " " + r.text(4, 12) + " " + std::to_string(r.get(16, 2)));
    EXPECT_EQ(seen, (std::vector<std::string>{"-7 Zed          1", "10 Alice        -300", "300 Carol        -3"}))
        << s.what;
  }
  Record keyed = customer(300, "", 0);
  ASSERT_EQ(isam(op_read, 0, other_remote, keyed), 0) << "a keyed read of a local file over the server";
  EXPECT_EQ(keyed.get(16, 2), -3);
  shutdown_file_services();

  // The dumps are taken after the shutdown, from the files on disk, and so do not depend on what
  // the drivers return.
  std::string served_dump = drv_test::btrdump({root() + "/cust.btr"});
  std::string local_dump = drv_test::btrdump({root() + "/here.btr"});
  // Leaves out the dump's first line and compares the rest. substr throws for a position of npos,
  // so the check for a line end comes before the first call.
  auto records = [](const std::string& dump) { return dump.substr(dump.find('\n')); };
  ASSERT_NE(served_dump.find("\n"), std::string::npos) << served_dump;
  EXPECT_EQ(records(served_dump), records(local_dump)) << served_dump << local_dump;
  // -300 as 16 bits is 65536 - 300 = 65236 = 0xfed4, stored as d4 fe. The balance begins at byte
  // 16, hence the dump's row 0010.
  EXPECT_NE(served_dump.find("\n  0010  d4 fe  "), std::string::npos)
      << "-300, least significant byte first as the file keeps it\n" << served_dump;
}

// On the wire a record is as the file holds it: the insert carries the
// binary fields least significant byte first, the key bytes of a keyed
// read come from that order, and a read's record is turned back.
TEST_F(RemoteFiles, OnTheWireARecordIsInTheFilesOrder) {
  customers();
  std::vector<unsigned char> inserted, read_key;
  // 300 is 256 + 44, or 0x012c, least significant byte first.
  const std::vector<unsigned char> id_300 = {0x2c, 0x01, 0x00, 0x00};
  // The peer follows a fixed script: level check, insert, keyed read, then whatever the shutdown
  // sends. The calls below must keep this order, or a request is left without its answer.
  RawPeer peer([&](int fd) {
    read_handshake(fd);
    answer_word(fd, 0);
    // Reads a 10-byte head and as many bytes as the length's absolute value. A negative length
    // marks a coded payload, which is decoded so that the test compares plain bytes in either
    // case. Returns the request type, or -1 when the connection gives no more.
    auto request = [fd](std::vector<unsigned char>& payload) {
      unsigned char h[10];
      if (!wire::recv_all(fd, h, 10)) return -1;
      wire::request_head r = wire::unpack_request(h);
      payload.resize(size_t(r.length < 0 ? -r.length : r.length));
      if (!payload.empty() && !wire::recv_all(fd, payload.data(), payload.size())) return -1;
      if (r.length < 0) {
        std::vector<unsigned char> plain(4096);
        plain.resize(size_t(wire::decode(payload.data(), payload.size(), plain.data(), plain.size())));
        payload = plain;
      }
      return int(r.type);
    };
    std::vector<unsigned char> p;
    if (request(p) == op_check_level) answer(fd, 1);
    if (request(inserted) == op_insert) answer(fd, 0, std::vector<unsigned char>(18, 0));
    if (request(read_key) == op_read) {
      // Eighteen zero bytes go before the record in a read's reply. The record that follows
      // happens to be 18 bytes too: 4 of id, 12 of name and 2 of balance.
      std::vector<unsigned char> reply(18, 0);
      reply.insert(reply.end(), id_300.begin(), id_300.end());
      for (char ch : std::string("Carol       ")) reply.push_back(uint8_t(ch));
      // -3 as 16 bits is 0xfffd, so fd goes first.
      reply.push_back(0xfd);  // -3
      reply.push_back(0xff);
      answer(fd, 0, reply);
    }
    answer_rest(fd);
  });
  use_port(peer.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  ASSERT_EQ(connect_server(""), 0);
  Record r = customer(300, "Carol", -3);
  // Handle 0 is used without an open, because an open would be one more request than the peer's
  // script expects.
  ASSERT_EQ(isam(op_insert, 0, 0, r), 0) << io_error_text(-1);
  Record key = customer(300, "", 0);
  ASSERT_EQ(isam(op_read, 0, 0, key), 0) << io_error_text(-1);
  shutdown_file_services();
  // The captured requests are compared after the shutdown. The insert must carry exactly the 18
  // record bytes, with nothing added in front.
  std::vector<unsigned char> record_bytes = id_300;
  for (char ch : std::string("Carol       ")) record_bytes.push_back(uint8_t(ch));
  record_bytes.push_back(0xfd);
  record_bytes.push_back(0xff);
  EXPECT_EQ(inserted, record_bytes);
  // A keyed read sends the field list word and the key's four bytes, 6 bytes in all; the name and
  // balance of the record are not sent.
  std::vector<unsigned char> keyed = {0, 0};  // no field list
  keyed.insert(keyed.end(), id_300.begin(), id_300.end());
  EXPECT_EQ(read_key, keyed);
  EXPECT_EQ(key.get(0, 4), 300);
  EXPECT_EQ(key.text(4, 12), "Carol       ");
  EXPECT_EQ(key.get(16, 2), -3);
  EXPECT_EQ(r.get(16, 2), -3) << "the caller's record is left as it was";
}

TEST_F(RemoteFiles, TextFileOnTheServerAndALocalName) {
  start();
  ObjectTable text('T');
  text.field("line", 20);
  text.publish();
  std::string file = "notes.txt";
  // Text files have no keys, so the key arguments are null and 0.
  int h = text_driver(op_open, open_create, 0, file.data(), text.length, nullptr, 0, text.obj(), 0);
  ASSERT_GE(h, 0) << io_error_text(-1);
  Record line(text.length);
  for (const char *s : {"first", "second"}) {
    line.text(0, s, 20);
    ASSERT_EQ(text_driver(op_insert, 0, h, line.data(), text.length, nullptr, 0, text.obj(), 0), 0);
  }
  // The inserts leave the file at its end; op_start goes back, so that the next read returns the
  // first line.
  ASSERT_EQ(text_driver(op_start, 0, h, line.data(), text.length, nullptr, 0, text.obj(), 0), 0);
  ASSERT_EQ(text_driver(op_read, mode_next, h, line.data(), text.length, nullptr, 0, text.obj(), 0), 0);
  EXPECT_EQ(line.text(0, 20), "first               ");
  ASSERT_EQ(text_driver(op_read, mode_next, h, line.data(), text.length, nullptr, 0, text.obj(), 0), 0);
  EXPECT_EQ(line.text(0, 20), "second              ");
  ASSERT_EQ(text_driver(op_close, 0, h, nullptr, 0, nullptr, 0, text.obj(), 0), 0);
  std::ifstream f(root() + "/notes.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The fields are 20 wide, but the file holds the lines without their trailing blanks, each ended
  // by CR LF. The reads above filled the blanks in again.
  EXPECT_EQ(content, "first\r\nsecond\r\n");

  // A local file never reaches the server.
  std::string local = dir / "local.txt";
  // The served file's open is already in the log, so the test compares with this count and not
  // with zero.
  int before = count(op_open);
  int l = text_driver(op_open, open_create | flag_local, 0, local.data(), text.length, nullptr, 0,
                      text.obj(), 0);
  ASSERT_GE(l, 0);
  text_driver(op_close, flag_local, l, nullptr, 0, nullptr, 0, text.obj(), 0);
  EXPECT_TRUE(fs::exists(local));
  EXPECT_EQ(count(op_open), before);
}

TEST_F(RemoteFiles, DelimitedLinesTravelWholeAndTheClientSplitsThem) {
  start();
  ObjectTable e('E');
  e.field("code", 6);
  e.field("qty", drv_test::int16_signed);
  // The separator is set on the object before publish, like the fields, so that the driver splits
  // and joins lines at ';'.
  e.b.set(e.object, ot::object::separator, ';');
  e.publish();
  std::string file = "moves.txt";
  int h = delimited_driver(op_open, open_create, 0, file.data(), e.length, nullptr, 0, e.obj(), 0);
  ASSERT_GE(h, 0) << io_error_text(-1);
  Record rec(e.length);
  rec.text(0, "AB", 6);
  rec.put(6, -12, 2);
  ASSERT_EQ(delimited_driver(op_insert, 0, h, rec.data(), e.length, nullptr, 0, e.obj(), 0), 0)
      << io_error_text(-1);
  ASSERT_EQ(delimited_driver(op_start, 0, h, rec.data(), e.length, nullptr, 0, e.obj(), 0), 0);
  Record back(e.length);
  // A read returns the length of the line and not 0: "AB;-12" is 6 characters, without the CR LF.
  ASSERT_EQ(delimited_driver(op_read, mode_next, h, back.data(), e.length, nullptr, 0, e.obj(), 0), 6)
      << "the line's length, as for a local file: " << io_error_text(-1);
  EXPECT_EQ(back.text(0, 6), "AB    ");
  EXPECT_EQ(back.get(6, 2), -12);
  EXPECT_EQ(delimited_driver(op_read, mode_next, h, back.data(), e.length, nullptr, 0, e.obj(), 0), -1);
  EXPECT_EQ(iserrno, st_end_of_file);
  delimited_driver(op_close, 0, h, nullptr, 0, nullptr, 0, e.obj(), 0);
  std::ifstream f(root() + "/moves.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The code loses its padding and the number is written as digits, so the 8-byte record becomes a
  // line of 6 characters and its line end.
  EXPECT_EQ(content, "AB;-12\r\n");
}

TEST_F(RemoteFiles, ServerPathsStayInsideTheRoot) {
  start();
  ObjectTable text('T');
  text.field("line", 20);
  text.publish();
  std::string escape = "../outside.txt";
  // "../outside.txt" would lie beside the root, in the test's directory. The open must fail as for
  // a missing file, and the check on disk shows that nothing was created there.
  EXPECT_EQ(text_driver(op_open, open_create, 0, escape.data(), text.length, nullptr, 0, text.obj(), 0), -1);
  EXPECT_EQ(iserrno, ENOENT);
  EXPECT_FALSE(fs::exists(dir / "outside.txt"));
}

TEST_F(RemoteFiles, TheServersErrorWordIsSigned) {
  // The option makes the read below fail with -46, while the open before it still succeeds.
  start({"--fail", "4:-46"});
  customers();
  std::string file = "cust";
  int h = btrieve_driver(op_open, open_create, 0, file.data(), t.length, keys, 1, t.obj(), 0);
  ASSERT_GE(h, 0);
  Record r = customer(1, "", 0);
  EXPECT_EQ(isam(op_read, 0, h, r), -1);
  // Taken as an unsigned 16-bit word, the same error would arrive as 65490. The message shows the
  // number without its sign.
  EXPECT_EQ(iserrno, -46);
  EXPECT_STREQ(io_error_text(-1), "BTRIEVE error 46 - Access denied");
}

TEST_F(RemoteFiles, AnOversizedRequestIsNotSent) {
  start();
  std::vector<unsigned char> big(4131, 'x');
  // Steps of 7 make neighbouring bytes differ, so the data has no runs of one repeated byte.
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
  EXPECT_EQ(server_request('I', op_insert, 0, 0, big.data(), int(big.size()), nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, st_record_too_long);
  // The log has no insert, so the request was refused before anything went out.
  EXPECT_EQ(count(op_insert), 0);
  // Ten bytes are well within bounds, and the error is now a bad argument and not a length.
  EXPECT_EQ(server_request('I', 5, 0, 0, big.data(), 10, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, st_bad_argument);
}

// A peer that answers the second request after the level check with
// 5000 bytes, then the next one properly.
TEST_F(RemoteFiles, AnOversizedReplyIsReadOffAndRefused) {
  RawPeer peer([](int fd) {
    read_handshake(fd);
    answer_word(fd, 0);
    if (read_request(fd) == op_check_level) answer(fd, 1);
    if (read_request(fd) == op_getcwd) answer(fd, 0, std::vector<unsigned char>(5000, 'y'));
    std::vector<unsigned char> coded{0x80, 200, 'z'};  // decodes past a 100-byte buffer
    if (read_request(fd) == op_getcwd) {
      unsigned char h[6];
      // The negative length announces 3 coded bytes. The reply is short on the wire and passes the
      // caller's 100 bytes only when decoded, which is a different case from the 5000 plain bytes
      // before it.
      wire::pack(wire::reply_head{0, 0, -3}, h);
      wire::send_all(fd, h, 6);
      wire::send_all(fd, coded.data(), coded.size());
    }
    if (read_request(fd) == op_getcwd) answer(fd, 0, {'/', 'o', 'k'});
    answer_rest(fd);
  });
  use_port(peer.port());
  setenv("KORSERVER", "127.0.0.1", 1);
  ASSERT_EQ(connect_server(""), 0);
  char dirname[100] = "before";
  EXPECT_EQ(server_request('I', op_getcwd, 0, 0, dirname, 100, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, st_record_too_long);
  EXPECT_EQ(server_request('I', op_getcwd, 0, 0, dirname, 100, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, st_record_too_long);
  // This call shows that the refused replies were read off completely: bytes left over would be
  // taken for the head of this reply. The peer sends three characters without a zero, and the
  // buffer began as "before", so the comparison also needs the text to be ended after "/ok".
  EXPECT_EQ(server_request('I', op_getcwd, 0, 0, dirname, 100, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(dirname, "/ok");
  shutdown_file_services();
}

TEST_F(RemoteFiles, ALostServerEndsTheRun) {
  start();
  server->kill_now();
  char buf[64];
  // Stays empty when the run does not end or shows no message, and the check below then fails.
  std::string text;
  try {
    server_request('I', op_getcwd, 0, 0, buf, 64, nullptr, 0, nullptr, 0);
  } catch (const kor_test::ProgramEnded& e) {
    EXPECT_EQ(e.code, -1);
    std::vector<std::string> m = services.screen.calls_of("display_message");
    if (!m.empty()) text = m.back().substr(16);
  }
  // The loss may be noticed while sending the request or while waiting for the reply, so either
  // report is accepted.
  EXPECT_TRUE(text.rfind("SERVER READ: ", 0) == 0 || text.rfind("SERVER WRITE: ", 0) == 0) << text;
}

TEST_F(RemoteFiles, ReadOnlyServerAndItsNotice) {
  start({"--read-only", "--notice", "Month end closing"});
  // The information is fetched first; the flag and the notice are looked at afterwards.
  EXPECT_EQ(get_server_info(), 0);
  EXPECT_EQ(server_read_only_flag(), 2);
  EXPECT_EQ(server_notice(), "Month end closing");
}

TEST_F(RemoteFiles, AtExitTheMainServerClosesAllAndEveryServerIsReset) {
  start();
  // The second server has another address but the same port, since use_port gave the client a
  // single port for its connections.
  Standin other({"--root", dir.path, "--log", log_path("other.log")}, "127.0.0.2", server->port());
  std::string path = "127.0.0.2:x";
  // The main server is number 0, so the host named in the path becomes number 1.
  ASSERT_EQ(resolve_server_number(path), 1);
  shutdown_file_services();
  server->stop();
  other.stop();
  std::vector<std::string> main_log = requests(log_path());
  ASSERT_GE(main_log.size(), 2u);
  // The last two entries are compared from the end, as the requests made at connection come before
  // them. The close of files goes out before the reset, which ends the connection.
  EXPECT_EQ(main_log[main_log.size() - 2], "15 handle 0 flags 73 key 0 length 0") << "15 with the letter I";
  EXPECT_EQ(atoi(main_log.back().c_str()), op_reset);
  std::vector<int> other_types = request_types(log_path("other.log"));
  // The second server is checked for its final reset; the emptiness check comes first because
  // back() needs an element.
  ASSERT_FALSE(other_types.empty());
  EXPECT_EQ(other_types.back(), op_reset);
}

}  // namespace
}  // namespace remote_test
