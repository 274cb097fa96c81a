// The report list: the scan's patterns, the user filter on the files'
// owners, tagging order, the unprinted filter, and rescans.
#include <pwd.h>
#include <unistd.h>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/manager_fixture.h"

namespace {

namespace rm = kor::report_manager;

// The tests address entries by position, so the spool files written here fix the numbers used
// below: 0 is #P00001, 1 is #P00002, 2 is 00003.xml and 3 is 100003.xml. The style sheet and
// notes.txt never become entries. Another report file would shift the positions and the counts.
class ReportList : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    dir.write("#P00001", text_spool("\fone\n", 'P', "First"));
    dir.write("#P00002", text_spool("\ftwo\n", ' ', "Second"));
    // N and Y in the XML play the part of the blank and the P in the text spools: 00003.xml and
    // #P00002 pass the unprinted filter, the other two have status 1.
    dir.write("00003.xml", xml_report("<printed>N</printed>\r\n<title>Third</title>\r\n"));
    dir.write("00003.xsl", "<x/>");
    dir.write("100003.xml", xml_report("<printed>Y</printed>\r\n<title>Other</title>\r\n"));
    dir.write("notes.txt", "not a report");
  }
  // The file names of the list, in order.
  static std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (int i = 0; i < rm::report_count(); ++i) out.push_back(rm::report_entry(i)->file_name);
    return out;
  }
  // The pattern and the user filter are shared state that scan_reports reads, so both are set
  // before it. The default empty user also clears a filter left by an earlier call.
  static std::vector<std::string> scan(const std::string& pattern, const std::string& user = "") {
    rm::manager().name_pattern = pattern;
    rm::manager().user_filter = user;
    rm::scan_reports();
    return listed();
  }
  static std::string own_login() {
    // Files the test creates belong to the effective user. An account without a name gives an
    // empty string, which as a user filter means every user.
    struct passwd *pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
  }
};

using names = std::vector<std::string>;

TEST_F(ReportList, PatternsOfTheScan) {
  struct {
    std::string typed, pattern;
    names found;
  } cases[] = {
      {"", "?*", {"#P00001", "#P00002", "00003.xml", "100003.xml"}},
      {"?*", "?*", {"#P00001", "#P00002", "00003.xml", "100003.xml"}},
      {"#P", "#P*", {"#P00001", "#P00002"}},
      {"#P00002", "#P00002$", {"#P00002"}},
      {"003", "003.xml$", {"00003.xml", "100003.xml"}},
      {"00003.xml", "00003.xml$", {"00003.xml", "100003.xml"}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(rm::match_pattern(c.typed), c.pattern) << c.typed;
    // The scan gets the text as typed, not the pattern from the line before. A pattern tied only
    // to the end of the name finds both XML files, since 100003.xml also ends in 00003.xml.
    EXPECT_EQ(scan(c.typed), c.found) << c.typed;
  }
  // The whole name, matched exactly: another file that ends in it is not found.
  EXPECT_EQ(rm::exact_pattern("00003.xml"), "^00003.xml$");
  // Each special character gets a backslash, while the outer ^ and $ stay bare as anchors. C++
  // doubles every backslash, so the last five characters of the literal stand for an escaped
  // backslash and the closing anchor.
  EXPECT_EQ(rm::exact_pattern("a?b*c[d]^~$\\"), "^a\\?b\\*c\\[d\\]\\^\\~\\$\\\\$");
  EXPECT_EQ(scan(rm::exact_pattern("00003.xml")), names{"00003.xml"});
  // The escaped question mark stands for itself. As a wildcard it would find #P00001 and #P00002.
  EXPECT_EQ(scan(rm::exact_pattern("#P0000?")), names{});
  EXPECT_EQ(rm::scan_counts().seen, 0);
}

TEST_F(ReportList, TheEntriesHoldTheHeaders) {
  scan("?*");
  ASSERT_EQ(rm::report_count(), 4);
  const rm::report_entry_rec *e = rm::report_entry(0);
  EXPECT_EQ(e->title, "First");
  EXPECT_EQ(e->status, 1);
  EXPECT_EQ(e->xml, 0);
  EXPECT_EQ(e->form_type, "<none>");
  // The owner is held to nine characters, so a login of administrator would show as administr.
  EXPECT_EQ(e->owner, own_login().substr(0, 9));
  EXPECT_EQ(rm::report_entry(2)->title, "Third");
  EXPECT_EQ(rm::report_entry(2)->xml, 1);
  EXPECT_EQ(rm::report_entry(3)->status, 1);
  EXPECT_EQ(rm::scan_counts().seen, 4);
  EXPECT_EQ(rm::scan_counts().seen_kb, 4) << "each file under 1 KB counts one";
  EXPECT_EQ(rm::report_entry(4), nullptr);
}

// Only the reports of the account the user filter names are listed;
// every report file still counts as seen.
TEST_F(ReportList, TheUserFilterListsTheOwnersReports) {
  const names all = {"#P00001", "#P00002", "00003.xml", "100003.xml"};
  EXPECT_EQ(scan("?*", ""), all) << "no filter: every user";
  EXPECT_EQ(scan("?*", own_login()), all) << "the test's own login";
  // For root the filter "root" names the test's own account, which owns all the files, so the
  // empty list holds only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(scan("?*", "root"), names{}) << "another account owns none";
  }
  EXPECT_EQ(scan("?*", "no-such-account-xyz"), names{}) << "a name without an account";
  EXPECT_EQ(rm::scan_counts().seen, 4);
}

// Run as root, the test can give a report to another owner: an account
// without a name shows as its number.
TEST_F(ReportList, ReportsOfOtherOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to change a file's owner";
  const uid_t nameless = 54321;
  // The number must have no account on this machine, or the owner would show as a name.
  ASSERT_EQ(getpwuid(nameless), nullptr);
  ASSERT_EQ(chown(dir.file("#P00002").c_str(), nameless, 0), 0);
  EXPECT_EQ(scan("?*", own_login()), (names{"#P00001", "00003.xml", "100003.xml"}));
  EXPECT_EQ(rm::scan_counts().seen, 4) << "the other's report is still seen";
  EXPECT_EQ(scan("?*", ""), (names{"#P00001", "#P00002", "00003.xml", "100003.xml"}));
  EXPECT_EQ(rm::report_entry(1)->owner, "54321");
}

TEST_F(ReportList, TagsKeepTheirOrderAndRescansKeepTheList) {
  scan("?*");
  rm::report_list *l = rm::reports();
  EXPECT_EQ(rm::toggle_tag(2), 1);
  EXPECT_EQ(rm::toggle_tag(0), 1);
  EXPECT_EQ(rm::toggle_tag(1), 1);
  std::vector<std::string> order;
  // The chain follows the order of tagging, not the position in the list: tagging 2, 0, 1 gives
  // the orders 1, 2, 3.
  for (auto *e = l->first_tagged; e; e = e->next_tagged)
    order.push_back(e->file_name + ":" + std::to_string(e->tag_order));
  EXPECT_EQ(order, (names{"00003.xml:1", "#P00001:2", "#P00002:3"}));
  EXPECT_EQ(rm::toggle_tag(0), 0) << "untagged again";
  EXPECT_EQ(l->tagged_count, 2);

  // The tags live in the list, so they survive only because this scan reuses it; the pointer taken
  // above also stays valid for the checks below.
  scan("?*");
  EXPECT_EQ(rm::reports(), l) << "the same pattern and user keep the list";
  EXPECT_EQ(l->tagged_count, 2);

  rm::untag_all();
  EXPECT_EQ(rm::toggle_tag(3), 1);
  EXPECT_EQ(rm::report_entry(3)->tag_order, 1) << "the sequence restarts";

  rm::filter_reports(rm::is_unprinted);
  EXPECT_EQ(l->tagged_count, 0) << "a filter drops the tags";
  EXPECT_EQ(listed(), (names{"#P00002", "00003.xml"}));
  EXPECT_EQ(rm::report_count(), 2);
  rm::clear_filter();
  EXPECT_EQ(rm::report_count(), 4);
  // With the filter cleared, position 0 is #P00001 again; under the filter it was #P00002.
  rm::remove_report_entry(0);
  EXPECT_EQ(listed(), (names{"#P00002", "00003.xml", "100003.xml"}));
}

TEST_F(ReportList, SelectingByName) {
  // The argument is rewritten in place to the name or pattern really used: here p becomes P, and
  // further down a leading * becomes ?*.
  std::string typed = "#p00002";
  EXPECT_EQ(rm::select_reports_by_name(typed), 0);
  EXPECT_EQ(typed, "#P00002");
  EXPECT_EQ(listed(), names{"#P00002"});
  EXPECT_EQ(rm::report().file_name, "#P00002") << "the one report made current";
  EXPECT_TRUE(rm::list_screen().single_report);

  std::string missing = "#P77";
  EXPECT_EQ(rm::select_reports_by_name(missing), -1);
  EXPECT_EQ(messages().back(), "'#P77' does not exist or insufficient privileges");

  std::string pattern = "*.xml";
  EXPECT_EQ(rm::select_reports_by_name(pattern), 2);
  EXPECT_EQ(pattern, "?*.xml");
  EXPECT_EQ(listed(), (names{"00003.xml", "100003.xml"}));
}

TEST_F(ReportList, RemovingTheCurrentOrTheTaggedReports) {
  scan("?*");
  // With nothing tagged, the removal works on the entry at the cursor, here 00003.xml. The
  // argument true asks first, and confirms holds the answer, 0 for No and 1 for Yes.
  rm::reports()->current = 2;
  services.screen.confirms = {0};
  EXPECT_EQ(rm::remove_reports(true), -1) << "No keeps it";
  EXPECT_TRUE(kor_test::read_file(dir.file("00003.xml")).size() > 0);
  services.screen.confirms = {1};
  EXPECT_EQ(rm::remove_reports(true), 1);
  EXPECT_EQ(listed(), (names{"#P00001", "#P00002", "100003.xml"}));
  EXPECT_EQ(access(dir.file("00003.xml").c_str(), F_OK), -1);
  EXPECT_EQ(access(dir.file("00003.xsl").c_str(), F_OK), -1) << "with its style sheet";
  EXPECT_EQ(rm::reports()->current, 2) << "the cursor stays";

  // Position 2 is now 100003.xml, as the entries after the removed one moved up. Both tagged
  // reports go in one call, which returns their number.
  rm::toggle_tag(2);
  rm::toggle_tag(0);
  services.screen.calls.clear();
  EXPECT_EQ(rm::remove_reports(false), 2);
  EXPECT_EQ(listed(), names{"#P00002"});
  EXPECT_EQ(messages(), names{"Reports deleted = 2"});
  EXPECT_EQ(rm::reports()->tagged_count, 0);

  rm::manager().restricted = true;
  EXPECT_EQ(rm::remove_reports(false), 0) << "nothing in restricted mode";
  EXPECT_EQ(listed(), names{"#P00002"});
}

TEST_F(ReportList, RemovingUnderTheUnprintedFilter) {
  scan("?*");
  rm::filter_reports(rm::is_unprinted);  // #P00002, 00003.xml
  // The cursor counts within the filtered list: 1 is 00003.xml here, but #P00002 in the full list.
  rm::reports()->current = 1;
  EXPECT_EQ(rm::remove_reports(false), 1);
  EXPECT_EQ(listed(), names{"#P00002"}) << "the filter follows the entries";
  EXPECT_EQ(access(dir.file("00003.xml").c_str(), F_OK), -1);
  rm::clear_filter();
  EXPECT_EQ(listed(), (names{"#P00001", "#P00002", "100003.xml"}));
}

}  // namespace

namespace {

// Asking for another user's reports: a user below level 9 may not list
// those of a user of a higher level, and never is refused their own.
TEST_F(ReportList, ReportsOfAUserOfAHigherLevel) {
  kor_test::TestInstall own;
  own.write("lib/koruser", "boss:7::Boss:::::::\npeer:5::Peer:::::::\nchief:12::Chief:::::::\n"
                           "carol:9::Carol:::::::\n");
  // The value is copied because setenv may invalidate the pointer from getenv. An empty value is
  // treated as unset when it is put back.
  std::string saved = getenv("KORVEL") ? getenv("KORVEL") : "";
  setenv("KORVEL", own.root().c_str(), 1);
  kor::reset_install_dirs();
  // This is a reference to the shared profile, so the loop changes the user that the runtime sees;
  // the copy in kept restores it afterwards.
  kor::UserProfile& me = kor::user_profile();
  kor::UserProfile kept = me;
  // The asker's level comes from the profile, not from koruser: boss is 7 in the file but asks as
  // 8, and is still refused chief at 12. Level 9 is enough to ask for chief, and carol at 7 may
  // ask for her own although the file gives her 9. A pattern or an unknown login has no level to
  // compare.
  const struct { const char *login; int level; const char *asked; bool refused; } cases[] = {
      {"peer", 5, "boss", true},    {"peer", 5, "peer", false},  {"peer", 5, "carol", true},
      {"boss", 7, "peer", false},   {"boss", 8, "chief", true},  {"carol", 9, "chief", false},
      {"carol", 7, "carol", false}, {"peer", 5, "?*", false},    {"peer", 5, "nobody", false},
  };
  for (const auto& c : cases) {
    me.login = c.login;
    me.security_level = c.level;
    services.screen.calls.clear();
    int rc = rm::select_user_reports(c.asked);
    std::string said = std::string("Sorry, ") + c.asked + " has a greater security level";
    if (c.refused) {
      EXPECT_EQ(rc, -1) << c.login << " " << c.asked;
      EXPECT_EQ(messages(), std::vector<std::string>{said}) << c.login << " " << c.asked;
    } else {
      EXPECT_NE(rc, -1) << c.login << " " << c.asked;
      EXPECT_EQ(messages(), std::vector<std::string>{}) << c.login << " " << c.asked;
    }
  }
  me = kept;
  if (saved.empty()) unsetenv("KORVEL");
  else setenv("KORVEL", saved.c_str(), 1);
  // The directories are reset after KORVEL is restored, so that later tests do not keep using this
  // test's installation.
  kor::reset_install_dirs();
}

}  // namespace
