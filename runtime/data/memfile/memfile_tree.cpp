// The B+-trees of a memory file: one per index, leaves of up to 64 record
// numbers in key order (each with the packed key of its first record),
// branches of up to 128 children and no keys.  Finding a leaf, inserting
// with the three kinds of split, and removing with every handle on the
// leaf kept on its entries.
#include <cstring>
#include <new>

#include "runtime/data/data_hooks.h"
#include "runtime/data/memfile/memfile_internal.h"

namespace kor::memfile {

namespace {

// Where a new entry or child goes after a split, which may be in either node.
struct Place {
  Node *node;
  int pos;
};

Leaf *new_leaf(const IndexShape& ix) {
  // The leaf is allocated with packed_size extra bytes for the packed key of its first record,
  // whose length is known only at run time.
  void *mem = ::operator new(sizeof(Leaf) + ix.packed_size);
  return new (mem) Leaf();
}

void free_node(Node *n) {
  if (n->level == 0) {
    Leaf *l = static_cast<Leaf *>(n);
    // This undoes new_leaf's raw allocation step by step; a plain delete fits only the branches.
    // The level decides which, so it must be right on every node.
    l->~Leaf();
    ::operator delete(static_cast<void *>(l));
  } else {
    delete static_cast<Branch *>(n);
  }
}

Node *new_node(const IndexShape& ix, int level) {
  Node *n = level == 0 ? static_cast<Node *>(new_leaf(ix)) : new Branch();
  n->level = int16_t(level);
  return n;
}

const IndexShape& shape(const memfile_def& d, int ix) { return d.layout.indexes[ix]; }

template <typename F>
void each_handle_on(memfile_def& d, const Leaf *l, F f) {
  for (memfile_handle *h = lists().handles; h; h = h->next)
    if (h->def == &d && h->leaf == l) f(*h);
}

// The last child of b whose lowest key is below the key (strict) or not
// above it; the first child when there is none.
int choose_child(memfile_def& d, int ix, const Branch *b, const unsigned char *key, bool strict) {
  // Child 0 is the fallback and its key is never compared. With lowest keys 10, 20, 30 and key 20,
  // the plain search gives child 1 and the strict one child 0, since equal entries may already
  // begin at the end of the leaf before.
  int lo = 1, hi = b->count - 1, best = 0;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = key_compare(shape(d, ix), key, false, leftmost(b->kids[mid])->key(), true);
    if (c > 0 || (!strict && c == 0)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

void link_before(Node *at, Node *fresh) {
  // The links join a whole level across parents, which lets reads pass from leaf to leaf without
  // climbing the tree.
  fresh->next = at;
  fresh->prev = at->prev;
  if (at->prev) at->prev->next = fresh;
  at->prev = fresh;
}

void link_after(Node *at, Node *fresh) {
  fresh->prev = at;
  fresh->next = at->next;
  if (at->next) at->next->prev = fresh;
  at->next = fresh;
}

[[noreturn]] void branch_fault() { data_misc_error("Internal error in memfile - add_to_branch"); }

int child_index(const Branch *b, const Node *child) {
  for (int i = 0; i < b->count; i++)
    if (b->kids[i] == child) return i;
  return -1;
}

Place split(memfile_def& d, int ix, Node *full, int q);

// Enters fresh into the parent of existing, just before or after it.
void add_to_branch(memfile_def& d, int ix, Node *existing, Node *fresh, bool before) {
  // A node without a parent is the root, so the tree grows here by one level: a new branch takes
  // the old root as its first child.
  if (!existing->parent) {
    Branch *root = static_cast<Branch *>(new_node(shape(d, ix), existing->level + 1));
    root->kids[0] = existing;
    root->count = 1;
    existing->parent = root;
    d.roots[ix] = root;
  }
  Branch *parent = static_cast<Branch *>(existing->parent);
  int at = child_index(parent, existing);
  if (at < 0) branch_fault();
  if (!before) at++;
  if (parent->count == branch_max) {
    // Splitting the parent may move existing into the new half, so both the parent and the
    // position are taken from the result.
    Place p = split(d, ix, parent, at);
    parent = static_cast<Branch *>(p.node);
    at = p.pos;
  }
  std::memmove(parent->kids + at + 1, parent->kids + at, sizeof(Node *) * size_t(parent->count - at));
  parent->kids[at] = fresh;
  parent->count++;
  // Set last, when the final parent is known.
  fresh->parent = parent;
}

// Splits a full node for an entry at q; where the entry goes.
Place split(memfile_def& d, int ix, Node *full, int q) {
  Node *fresh = new_node(shape(d, ix), full->level);
  // An entry before the first of the whole level gets an empty node of its own and the full one
  // isn't divided, so keys arriving in descending order leave full nodes behind.
  if (!full->prev && q <= 0) {
    link_before(full, fresh);
    add_to_branch(d, ix, full, fresh, true);
    return {fresh, 0};
  }
  link_after(full, fresh);
  // The new node enters the parent while still empty. That works because the parent is searched by
  // node address and not by key.
  add_to_branch(d, ix, full, fresh, false);
  // The same at the other end: position 64 in a full last leaf starts an empty leaf, which suits
  // ascending keys.
  if (!fresh->next && q >= full->count) return {fresh, 0};
  int keep = full->count / 2, moved = full->count - keep;
  if (full->level == 0) {
    Leaf *from = static_cast<Leaf *>(full), *to = static_cast<Leaf *>(fresh);
    std::memcpy(to->recs, from->recs + keep, sizeof(int32_t) * size_t(moved));
    // When the entry goes exactly to the cut it becomes the first of the new leaf, and
    // insert_entry packs its key then.
    if (q != keep) pack_key(shape(d, ix), tree_record(d, to->recs[0]), to->key());
    // Handles follow their entries: with 32 kept, one at position 40 moves to position 8 of the
    // new leaf.
    each_handle_on(d, from, [&](memfile_handle& h) {
      if (h.pos >= keep) {
        h.leaf = to;
        h.pos = int16_t(h.pos - keep);
      }
    });
  } else {
    Branch *from = static_cast<Branch *>(full), *to = static_cast<Branch *>(fresh);
    std::memcpy(to->kids, from->kids + keep, sizeof(Node *) * size_t(moved));
    // The moved children must point to their new parent, or a later split or removal below them
    // would search the wrong branch.
    for (int i = 0; i < moved; i++) to->kids[i]->parent = to;
  }
  fresh->count = int16_t(moved);
  full->count = int16_t(keep);
  // For a full node of 64, position 10 stays in the old half, while 40 becomes 8 and 32 becomes 0
  // in the new one.
  return q < keep ? Place{full, q} : Place{fresh, q - keep};
}

// Unlinks an empty node from its level and its parent and frees it; a
// parent left empty goes the same way.
void unlink_node(memfile_def& d, int ix, Node *n) {
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  Branch *parent = static_cast<Branch *>(n->parent);
  // Without a parent this was the root; insert_entry starts a new tree when it finds none.
  if (!parent) d.roots[ix] = nullptr;
  if (parent) {
    int at = child_index(parent, n);
    if (at < 0) branch_fault();
    std::memmove(parent->kids + at, parent->kids + at + 1, sizeof(Node *) * size_t(parent->count - at - 1));
    parent->count--;
  }
  free_node(n);
  // The parent is looked at only after the node has left it, and the climb stops at the first
  // branch that still has children.
  if (parent && parent->count == 0) unlink_node(d, ix, parent);
}

void free_tree(Node *n) {
  if (n->level > 0) {
    Branch *b = static_cast<Branch *>(n);
    // Children go first, as their addresses are held only in the branch.
    for (int i = 0; i < b->count; i++) free_tree(b->kids[i]);
  }
  free_node(n);
}

}  // namespace

Leaf *leftmost(Node *n) {
  while (n->level > 0) n = static_cast<Branch *>(n)->kids[0];
  return static_cast<Leaf *>(n);
}

Leaf *rightmost(Node *n) {
  while (n->level > 0) {
    Branch *b = static_cast<Branch *>(n);
    n = b->kids[b->count - 1];
  }
  return static_cast<Leaf *>(n);
}

bool index_empty(const memfile_def& d, int ix) {
  const Node *r = d.roots[ix];
  return !r || (r->level == 0 && r->count == 0);
}

// Runs down to one leaf, then searches its entries by their full records. With keys 10, 20, 20, 30
// and key 20, find_first gives position 1, find_last 2 and find_insert 3, behind the equal keys.
// Without a match the position is that of the first higher entry.
Found find_leaf(memfile_def& d, int ix, const unsigned char *key, int mode) {
  Found f;
  Node *n = d.roots[ix];
  if (!n) return f;
  const IndexShape& s = shape(d, ix);
  while (n->level > 0) {
    Branch *b = static_cast<Branch *>(n);
    n = b->kids[choose_child(d, ix, b, key, mode == find_first)];
  }
  Leaf *l = static_cast<Leaf *>(n);
  // The first entry above the key (find_first: not below it).
  int lo = 0, hi = l->count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = key_compare(s, key, false, tree_record(d, l->recs[mid]), false);
    if (mode == find_first ? c > 0 : c >= 0) lo = mid + 1;
    else hi = mid;
  }
  f.leaf = l;
  f.pos = lo;
  if (mode == find_first) {
    f.equal = lo < l->count && key_compare(s, key, false, tree_record(d, l->recs[lo]), false) == 0;
  } else if (lo > 0 && key_compare(s, key, false, tree_record(d, l->recs[lo - 1], true), false) == 0) {
    f.equal = true;
    if (mode == find_last) f.pos = lo - 1;
  }
  // The wanted entry may open the next leaf, since the strict descent stops one leaf early when a
  // leaf begins with the key. That leaf's packed key is enough to tell a match. An insert keeps
  // its place at the end instead.
  if (mode != find_insert && f.pos == l->count && l->next) {
    f.leaf = static_cast<Leaf *>(l->next);
    f.pos = 0;
    if (mode == find_first) f.equal = key_compare(s, key, false, f.leaf->key(), true) == 0;
  }
  return f;
}

int insert_entry(memfile_def& d, int ix, int32_t n, const unsigned char *rec, Found *where) {
  const IndexShape& s = shape(d, ix);
  Leaf *l;
  int pos = 0;
  if (!d.roots[ix]) {
    l = new_leaf(s);
    d.roots[ix] = l;
  } else {
    Found f = find_leaf(d, ix, rec, find_insert);
    // The duplicate test comes before any change, which the callers' undo steps depend on.
    if (f.equal && s.unique) return st_duplicate;
    l = f.leaf;
    pos = f.pos;
    // A place past the end of a full leaf is the same as the front of the next one, and using that
    // may avoid a split.
    if (pos >= leaf_max && l->next) {
      l = static_cast<Leaf *>(l->next);
      pos = 0;
    }
  }
  if (l->count == leaf_max) {
    Place p = split(d, ix, l, pos);
    l = static_cast<Leaf *>(p.node);
    pos = p.pos;
  }
  std::memmove(l->recs + pos + 1, l->recs + pos, sizeof(int32_t) * size_t(l->count - pos));
  l->recs[pos] = n;
  l->count++;
  // The leaf's packed key must match its first record, because choose_child steers by it.
  if (pos == 0) pack_key(s, rec, l->key());
  each_handle_on(d, l, [&](memfile_handle& h) {
    // Handles at or behind the new entry shift with their own entries, so one standing before an
    // entry still stands before it.
    if (h.pos >= pos) h.pos++;
  });
  if (where) *where = {l, pos, true};
  return 0;
}

Found locate(memfile_def& d, int ix, int32_t n, const unsigned char *rec) {
  // Equal keys are told apart by record number: the walk starts at the first entry with the key,
  // crosses leaves if needed and gives up at the first different key.
  Found f = find_leaf(d, ix, rec, find_first);
  Leaf *l = f.leaf;
  int pos = f.pos;
  while (l) {
    if (pos >= l->count) {
      l = static_cast<Leaf *>(l->next);
      pos = 0;
      continue;
    }
    if (l->recs[pos] == n) return {l, pos, true};
    if (key_compare(shape(d, ix), rec, false, tree_record(d, l->recs[pos]), false) != 0) break;
    pos++;
  }
  return {};
}

void remove_entry(memfile_def& d, int ix, int32_t n, const unsigned char *rec,
                  const memfile_handle *hint) {
  Found f;
  // The hint saves the search, but only if the handle is in this index and its position really
  // holds record n; otherwise the entry is looked up by key.
  if (hint && hint->def == &d && hint->index == ix && hint->leaf && hint->pos >= 0 &&
      hint->pos < hint->leaf->count && hint->leaf->recs[hint->pos] == n)
    f = {hint->leaf, hint->pos, true};
  else
    f = locate(d, ix, n, rec);
  // A missing entry is passed over silently, so callers get no sign of it.
  if (!f.equal) return;
  Leaf *l = f.leaf;
  int r = f.pos;
  std::memmove(l->recs + r, l->recs + r + 1, sizeof(int32_t) * size_t(l->count - r - 1));
  l->count--;
  // A handle on the removed entry stands before the entry that follows
  // it, in this leaf or the next; at the end of the tree, after the last.
  each_handle_on(d, l, [&](memfile_handle& h) {
    if (h.pos > r) {
      h.pos--;
    } else if (h.pos == r) {
      h.state = st_before;
      // The count is already reduced, so this is true when the removed entry was the last of its
      // leaf.
      if (r >= l->count && l->next) {
        h.leaf = static_cast<Leaf *>(l->next);
        h.pos = 0;
      } else if (r >= l->count) {
        h.pos = int16_t(l->count - 1);
        h.state = st_after;
      }
    }
  });
  if (l->count > 0) {
    // A removed first entry leaves the packed key out of date, so it is rebuilt from the new first
    // record.
    if (r == 0) pack_key(shape(d, ix), tree_record(d, l->recs[0]), l->key());
    return;
  }
  if (!l->next && !l->prev) {
    // An empty root stays; its handles start again from the first entry.
    each_handle_on(d, l, [&](memfile_handle& h) {
      h.leaf = nullptr;
      h.pos = 0;
      h.state = st_before;
    });
    return;
  }
  // Handles must leave the emptied leaf before it is freed: to the front of the next leaf or, if
  // this was the last, behind the final entry of the one before.
  each_handle_on(d, l, [&](memfile_handle& h) {
    if (l->next) {
      h.leaf = static_cast<Leaf *>(l->next);
      h.pos = 0;
      h.state = st_before;
    } else {
      h.leaf = static_cast<Leaf *>(l->prev);
      h.pos = int16_t(h.leaf->count - 1);
      h.state = st_after;
    }
  });
  unlink_node(d, ix, l);
}

void drop_tree(memfile_def& d, int ix) {
  if (d.roots[ix]) free_tree(d.roots[ix]);
  d.roots[ix] = nullptr;
}

void drop_trees(memfile_def& d) {
  for (int i = 0; i < max_indexes; i++) drop_tree(d, i);
  // The handles' leaves have just been freed, so each handle on this file is reset, whichever
  // index it uses.
  for (memfile_handle *h = lists().handles; h; h = h->next)
    if (h->def == &d) {
      h->leaf = nullptr;
      h->pos = 0;
      h->state = st_before;
    }
}

size_t tree_bytes(const Node *n, const IndexShape& ix) {
  if (!n) return 0;
  if (n->level == 0) return sizeof(Leaf) + ix.packed_size;
  const Branch *b = static_cast<const Branch *>(n);
  // Counts the nodes' own sizes, each leaf with its packed key, and not the records they refer to.
  size_t total = sizeof(Branch);
  for (int i = 0; i < b->count; i++) total += tree_bytes(b->kids[i], ix);
  return total;
}

}  // namespace kor::memfile
