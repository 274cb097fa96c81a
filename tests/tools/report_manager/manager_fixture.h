// A report manager fixture: a report directory of its own (also the
// working directory while the test runs), recording screen services,
// korprint's messages, and writers of text spool files and XML reports
// laid out as the report writer lays them out.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/install.h"
#include "tests/support/recording_services.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

class ManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    char buf[4096];
    saved_cwd = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kor::report_manager::install_manager_messages();
    auto& m = kor::report_manager::manager();
    m = kor::report_manager::manager_state{};
    m.report_dir = dir.path();
    m.none_form = "<none>";
    m.page_length = 70;
  }
  void TearDown() override {
    kor::report_manager::close_report();
    kor::report_manager::free_report_list();
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
  }

  // The head of a text spool file, then the body (pages begin with a
  // form feed; the first page's is the head's last byte).
  static std::string text_spool(const std::string& body, char status = ' ',
                                const std::string& title = "T", const std::string& geometry = "66,80",
                                const std::string& form = "") {
    return std::string(1, status) + title + "\n" + geometry + "\n0000000001\n" + form + "\n" +
           std::string(80, ' ') + "\n" + body;
  }
  static std::string xml_report(const std::string& info, const std::string& body = "") {
    return "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"00001.xsl\"?>\r\n"
           "<report>\r\n<report_info>\r\n" + info + "</report_info>\r\n" + body + "</report>\r\n";
  }
  // The messages shown, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& c : services.screen.calls_of("message_box")) out.push_back(c.substr(c.rfind('|') + 1));
    return out;
  }

  kor_test::TempDir dir;
  kor_test::RecordingServices services;
  std::string saved_cwd;
};
