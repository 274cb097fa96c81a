// op_cmp: comparing the top two entries of the evaluation stack by its
// flags, and leaving the truth value as a chain of conditions needs it.
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"

namespace kor {

// An entry's characters; a number has none.
static int text_of(const stack_item& e, const unsigned char *&p) {
  static const unsigned char none[1] = {0};
  if (entry_is_number(e) || !e.text) {
    p = none;
    return 0;
  }
  p = e.text;
  return tw_alpha_len(e.type);
}

static int compare(const stack_item& l, const stack_item& r, int flags) {
  const unsigned char *lp, *rp;
  int ll = text_of(l, lp), rl = text_of(r, rp);
  if (flags & CMP_LIKE) return like_match(lp, rp, ll, rl, (flags & CMP_NOCASE) != 0);
  if (entry_is_number(l)) {
    double b = entry_number(r);
    return val_cmp(&l.num, &b, l.type, TW_COMPUTED);
  }
  if (!(flags & (CMP_NATIONAL | CMP_BYTES))) flags |= g_eval_stack.default_alpha_flags;
  if ((flags & CMP_NATIONAL) && collation_on()) return coll_cmp(lp, ll, rp, rl);
  if (flags & CMP_NOCASE) return alpha_cmp_nocase(lp, rp, ll, rl);
  return alpha_cmp(lp, rp, ll, rl);
}

int op_cmp(int flags) {
  EvalStack& s = g_eval_stack;
  if (s.top < 1) optab_error_abort();
  --s.top;
  int c = compare(s.items[s.top], s.items[s.top + 1], flags);
  int bit = c < 0 ? CMP_LESS : c > 0 ? CMP_GREATER : CMP_EQUAL;
  int r = (flags & bit) ? 1 : 0;
  if (flags & CMP_CHAIN) {
    bool push = (flags & CMP_CHAIN_TRUE) ? r == 1 : r == 0;
    if (!push) return r;
  }
  if (!(flags & CMP_KEEP)) s.top = 0;
  set_entry_number(s.items[s.top], r);
  return r;
}

}  // namespace kor
