// korprobe commands for the operating-system services: the directory
// scan, mail and DDE conversations.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/base/os/dde.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/os/mail.h"
#include "tools/probe/probe.h"

namespace {

int len(const std::string& s) { return static_cast<int>(s.size()); }

// The word "send" is still args[0], so the recipient is args[1], the subject args[2] and the items
// start at 3. The message is started, filled and then sent, in that order.
int mail_send_command(const probe::Args& args) {
  if (args.size() < 3) return 255;
  if (kor::mail_start(args[2].c_str(), len(args[2])) != 0) {
    std::printf("start: -1\n");
    return 1;
  }
  bool receipt = false;
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A flag that wants a path counts only when something follows it; as the last argument it is
    // added as a line of text.
    bool file = (a == "--attach" || a == "--text") && i + 1 < args.size();
    // The comma expression notes the receipt and yields 0, so it is never reported as a failed
    // item.
    int rc = a == "--receipt" ? (receipt = true, 0)
             : file ? kor::mail_attach(args[i + 1].c_str(), len(args[i + 1]), "", 0,
                                       a == "--text", 0, false)
                    : kor::mail_add_line(a.c_str(), len(a));
    // A failed item is reported but does not stop the sending. The path is skipped only
    // afterwards, because this message still needs args[i + 1].
    if (rc != 0) std::printf("%s: -1\n", file ? args[i + 1].c_str() : a.c_str());
    if (file) ++i;
  }
  int rc = kor::mail_send(args[1].c_str(), len(args[1]), receipt, true);
  std::printf("send: %d\n", rc);
  return rc == 0 ? 0 : 1;
}

int mail_read_command() {
  int read = 0;
  // Each successful read makes the next message current for the two calls below; the first
  // non-zero result ends the loop.
  while (kor::mail_read() == 0) {
    ++read;
    std::printf("Subject: %s\n%s\n", kor::mail_subject(), kor::mail_read_line());
  }
  std::printf("%d read\n", read);
  return 0;
}

// One step of a conversation: its result, and a requested value.
bool dde_step(int c, const probe::Args& args, size_t& i) {
  // The index is the caller's own and is left on the last operand used. For "request A execute B"
  // it goes from 2 to 3, and the caller's increment brings it to "execute" at 4.
  const std::string& verb = args[i];
  if (verb == "request" && i + 1 < args.size()) {
    char value[512];
    const std::string& item = args[++i];
    int rc = kor::dde_request(c, item.c_str(), len(item), value, sizeof value);
    // The buffer is printed only when the result is non-zero.
    std::printf("request %s: %d%s%s\n", item.c_str(), rc, rc ? " " : "", rc ? value : "");
  } else if (verb == "execute" && i + 1 < args.size()) {
    const std::string& cmd = args[++i];
    std::printf("execute: %d\n", kor::dde_execute(c, cmd.c_str(), len(cmd)));
  } else if (verb == "poke" && i + 2 < args.size()) {
    const std::string& item = args[++i];
    const std::string& data = args[++i];
    std::printf("poke %s: %d\n", item.c_str(),
                kor::dde_poke(c, item.c_str(), len(item), data.c_str(), len(data)));
  } else {
    return false;
  }
  return true;
}

}  // namespace

PROBE_COMMAND(cmd_dir, "dir", "DIR [PATTERN]: the names a directory scan gives") {
  if (args.empty()) return 255;
  if (kor::dir_open(args[0].c_str(), args.size() > 1 ? args[1].c_str() : "") != 0) {
    std::printf("-1\n");
    return 1;
  }
  while (const char *name = kor::dir_next()) std::printf("%s\n", name);
  // The loop has used up the null that ended it, so this asks once more to show what a scan gives
  // past its end.
  std::printf("none\n%s\n", kor::dir_next() ? "more" : "none");
  return 0;
}

PROBE_COMMAND(cmd_mail, "mail",
              "send TO SUBJECT [LINE|--attach F|--text F|--receipt]... | read") {
  if (!args.empty() && args[0] == "send") return mail_send_command(args);
  if (!args.empty() && args[0] == "read") return mail_read_command();
  return 255;
}

PROBE_COMMAND(cmd_dde, "dde",
              "SERVICE TOPIC [request ITEM|execute CMD|poke ITEM DATA]...: a conversation") {
  if (args.size() < 2) return 255;
  // Zero means no conversation: the steps and the terminate call are then skipped, and only the
  // last error is printed.
  int c = kor::dde_initiate(args[0].c_str(), len(args[0]), args[1].c_str(), len(args[1]));
  std::printf("initiate: %d\n", c);
  for (size_t i = 2; c && i < args.size(); ++i)
    if (!dde_step(c, args, i)) return 255;
  if (c) kor::dde_terminate(c);
  std::printf("last error: 0x%04X\n", kor::dde_last_error());
  return c ? 0 : 1;
}
