// The call command: the API procedures of the loaded program (most
// recently called first), the call's argument vector filled from the
// request's parameter list, the procedure run under the server's restart
// point, an open transaction rolled back, and the reply with "ready".
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/optab/layout.h"
#include "servers/integration/api_params.h"
#include "servers/integration/api_service.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

constexpr const char *kNotFound = "status=-1,message=\"Called function not found\"\n";
constexpr const char *kIncorrect = "status=-1,message=\"Incorrect parameters list passed\"\n";
constexpr const char *kNotCommitted = "status=-1,message=\"Transaction not comitted\"\n";
constexpr const char *kReady = "ready\n";

// One parameter of the called procedure: the names it answers to and its
// entries in the argument vector.
struct CallParameter {
  std::string column;  // empty: none
  std::string name;
  size_t first = 0;    // its element 0's entry
  int occurs = 1;
};

std::string compared_name(const ot::Table& t, uint32_t text) {
  return text ? t.name(text).substr(0, size_t(ot::field::max_name)) : std::string();
}

std::vector<CallParameter> call_parameters(uint32_t proc) {
  const ot::Table& t = current_program()->table;
  std::vector<CallParameter> list;
  size_t next = 1;
  t.walk(t.rec(proc, pr::size).get(pr::params), ot::param_entry::size, ot::param_entry::next,
         [&](const ot::Rec& e) {
           ot::Rec f = t.rec(e.get(ot::param_entry::field), ot::field::size);
           CallParameter p;
           p.column = compared_name(t, f.get(ot::field::column));
           p.name = compared_name(t, f.get(ot::field::name));
           p.occurs = std::max(1, int(f.s16(ot::field::occurs)));
           p.first = next;
           next += size_t(p.occurs);
           list.push_back(p);
         });
  return list;
}

// The parameter a requested name stands for: column names first.
const CallParameter *find_parameter(const std::vector<CallParameter>& list,
                                    const std::string& name) {
  for (const CallParameter& p : list)
    if (!p.column.empty() && p.column == name) return &p;
  for (const CallParameter& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

void refuse_item(const char *why, const std::string& name) {
  reply_append(why);
  reply_append(name.c_str());
  reply_append("\"\n");
}

// The call's argument vector from the parameter text: entry 0 the
// program's name, then every element of every parameter, empty unless
// the list gives it.  false when the list is refused (the reply says why).
bool fill_arguments(ProgFrame& run, uint32_t proc, const std::string& text) {
  std::vector<CallParameter> list = call_parameters(proc);
  size_t entries = list.empty() ? 1 : list.back().first + size_t(list.back().occurs);
  std::vector<std::string> args(entries);
  args[0] = run.params.empty() ? std::string() : run.params[0];
  ParamList r = read_param_list(text, [&](const ParamItem& item) {
    const CallParameter *p = find_parameter(list, item.name);
    if (!p) {
      refuse_item("status=-1,message=\"Unknown parameter field: ", item.name);
      return false;
    }
    if (item.subscript >= p->occurs) {
      refuse_item("status=-1,message=\"Subscript out of range for field: ", item.name);
      return false;
    }
    args[p->first + size_t(item.subscript)] = item.value;
    return true;
  });
  if (r == ParamList::malformed) {
    reply_clear();
    reply_append(kIncorrect);
  }
  if (r != ParamList::accepted) return false;
  run.params = std::move(args);
  run.param_count = static_cast<int16_t>(std::min<size_t>(entries - 1, INT16_MAX));
  return true;
}

// The run frame's argument vector is the call's while this lives.
class CallArguments {
 public:
  explicit CallArguments(ProgFrame& run)
      : run_(run), saved_(run.params), saved_count_(run.param_count) {}
  ~CallArguments() {
    run_.params = std::move(saved_);
    run_.param_count = saved_count_;
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

 private:
  ProgFrame& run_;
  std::vector<std::string> saved_;
  int16_t saved_count_;
};

// A transaction the call left open is rolled back; no record lock is
// kept past the call.  true when one was open.
bool end_open_work() {
  bool open = report_data().in_transaction();
  if (open) report_data().rollback_transaction();
  exec_services().unlock_all_programs();
  return open;
}

void run_call(ProgFrame& run, uint32_t proc, const std::string& text) {
  if (!fill_arguments(run, proc, text)) return;
  run_hooks().do_procedure(proc);
  if (end_open_work()) {
    reply_clear();
    reply_append(kNotCommitted);
  }
}

// The entry of that name, moved to the front; null when none.
const ApiProcedure *find_api_procedure(const std::string& name) {
  std::vector<ApiProcedure>& list = api_service().procedures;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name.substr(0, kApiNameMax) != name) continue;
    for (; i > 0; --i) std::swap(list[i], list[i - 1]);
    return &list.front();
  }
  return nullptr;
}

}  // namespace

void collect_api_procedures() {
  ProgFrame *p = current_program();
  std::vector<ApiProcedure>& list = api_service().procedures;
  list.clear();
  try {
    p->table.walk(p->table.head(ot::header::first_proc), pr::size, pr::next, [&](const ot::Rec& r) {
      uint32_t flags = r.get(pr::proc_flags);
      if ((flags & pr::kind_mask) == pr::PROCEDURE && (flags & pr::api))
        list.push_back({r.offset(), p->table.name(r.get(pr::name))});
    });
  } catch (const std::bad_alloc&) {
    prog_exit(-1);
  }
}

void api_call_command(const char *args) {
  ApiService& s = api_service();
  std::string text = args;
  size_t from = std::min(text.find_first_not_of(' '), text.size());
  size_t end = std::min(text.find_first_of(" (", from), text.size());
  std::string name = requested_name(text.substr(from, end - from));
  std::string params = text.substr(std::min(text.find_first_not_of(' ', end), text.size()));
  const ApiProcedure *found = find_api_procedure(name);
  if (!found) return answer(kNotFound);
  uint32_t proc = found->proc;

  ProgFrame& run = *run_frame();
  CallArguments saved(run);
  s.call_running = 1;
  reply_clear();
  s.request_state = 1;
  bool fatal = !run_guarded([&] { run_call(run, proc, params); });
  // After a program end inside the call, a transaction it left open is
  // rolled back and its record locks released as well.
  if (fatal) run_guarded([] { end_open_work(); });
  send_served_reply(fatal);
  answer(kReady);
}

}  // namespace kor
