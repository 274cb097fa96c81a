// Lookups in a program's customisation lists, and the binding of triggers
// to the items they act on at the end of each block.
#include <cstring>

#include "runtime/screen/custom/custom_parse.h"

namespace kor {

namespace {

// Finds nodes by trying keys in a fixed order, tag, name, original text, original place, each over
// the whole list before the next is tried. Nodes flagged cf_add are passed over in the general
// search, as they stand for new items rather than changes to existing ones. Linking the triggers
// at the end of a block adds accept nodes and shares tags between triggers and displays, so it has
// to run before the block is searched.
bool given(const char *s) { return s && *s; }

// A null list is searched as an empty one, and of several matching nodes the first in list order
// wins.
template <class Match>
custom_node *first_of(custom_list *list, int kind, Match match) {
  for (custom_node *n = list ? list->first : nullptr; n; n = n->next)
    if (n->kind == kind && !(n->flags & cf_add) && match(*n)) return n;
  return nullptr;
}

bool is_point(const custom_node& n, uint32_t point) {
  return n.kind == ck_trigger && (n.flags & cf_point_mask) == point;
}

// The accept node of a field trigger, made when the field has none.
void accept_for_trigger(custom_list& list, const custom_node& trigger) {
  bool before = is_point(trigger, tp_before_accept);
  // Place 0, 0 keeps this to tag and name. A node made for one trigger is found again by the next
  // trigger on the same field, so no second one is added.
  custom_node *a = find_custom_node(&list, ck_accept, trigger.name.c_str(), nullptr, trigger.tag, 0, 0);
  if (!a) {
    a = new custom_node;
    a->kind = ck_accept;
    a->tag = trigger.tag;
    a->name = trigger.name;
    // Put in front, so the caller's forward walk does not meet the new node.
    a->next = list.first;
    list.first = a;
  }
  // A default from the file is kept. The blank is a real one-character text because an empty one
  // means no default.
  if (before && a->default_value.empty()) a->default_value.assign(1, ' ');
}

custom_node *added_display(custom_list& list, const custom_node& trigger) {
  for (custom_node *n = list.first; n; n = n->next) {
    if (n->kind != ck_display || !(n->flags & cf_add) || !n->name.empty() || !n->text.empty())
      continue;
    // A tagged trigger is matched by tag alone; without a tag both row and column must agree.
    if (trigger.tag ? n->tag == trigger.tag
                    : n->row == trigger.row && n->column == trigger.column)
      return n;
  }
  return nullptr;
}

}  // namespace

void link_custom_triggers(custom_list& list) {
  // The first untagged display bound in a block gets 55536, the next 55535.
  uint16_t next_tag = kFirstBoundTag;
  for (custom_node *n = list.first; n; n = n->next) {
    if (n->kind != ck_trigger) continue;
    if ((is_point(*n, tp_before_accept) || is_point(*n, tp_on_help)) && !n->name.empty())
      accept_for_trigger(list, *n);
    if (is_point(*n, tp_display) && !n->run.empty() && (n->flags & cf_korvel)) {
      // Added displays are compared by their new place, so a trigger given just an original place
      // has it copied over before the search.
      if (n->row == 0 && n->column == 0) {
        n->row = n->orig_row;
        n->column = n->orig_column;
      }
      custom_node *d = added_display(list, *n);
      if (!d) continue;
      d->flags |= tp_display;
      if (!d->tag) d->tag = next_tag--;
      // The shared tag ties the pair together: find_custom_trigger has no search by place, so a
      // nameless display reaches its trigger through this tag.
      n->tag = d->tag;
    }
  }
}

custom_list *find_custom_screen(custom_list *lists, const char *unit_name) {
  for (custom_list *l = lists; l; l = l->next)
    if (l->name == (unit_name ? unit_name : "")) return l;
  return nullptr;
}

custom_node *find_custom_node(custom_list *list, int kind, const char *name,
                              const char *orig_text, unsigned tag, int orig_row, int orig_column) {
  custom_node *n = nullptr;
  // A tag that matches nothing is no failure: an item with tag 7 and name "cust" can still find an
  // untagged node named "cust" in the next pass.
  if (tag > 0) n = first_of(list, kind, [&](const custom_node& c) { return c.tag == tag; });
  if (!n && given(name)) n = first_of(list, kind, [&](const custom_node& c) { return c.name == name; });
  if (!n && given(orig_text))
    n = first_of(list, kind, [&](const custom_node& c) { return c.orig_text == orig_text; });
  // Zero means no place. Without this test an item lacking one would match any node that has none
  // either.
  if (!n && orig_row && orig_column)
    n = first_of(list, kind, [&](const custom_node& c) {
      return c.orig_row == orig_row && c.orig_column == orig_column;
    });
  return n;
}

custom_node *find_custom_message(custom_list *list, const char *text) {
  if (!given(text)) return nullptr;
  return find_custom_node(list, ck_message, nullptr, text, 0, 0, 0);
}

custom_node *find_custom_confirm(custom_list *list, const char *mode_name) {
  // A node named after the mode wins wherever it stands; a nameless one is held back as the
  // fallback until the list ends.
  custom_node *unnamed = nullptr;
  for (custom_node *n = list ? list->first : nullptr; n; n = n->next) {
    if (n->kind != ck_confirm) continue;
    if (given(mode_name) && n->name == mode_name) return n;
    if (n->name.empty()) {
      if (!given(mode_name)) return n;
      unnamed = n;
    }
  }
  return unnamed;
}

custom_node *find_custom_window(custom_list *list) {
  for (custom_node *n = list ? list->first : nullptr; n; n = n->next)
    if (n->kind == ck_window) return n;
  return nullptr;
}

custom_node *find_custom_box(custom_list *list, int row, int column) {
  // Place is the sole key here, and 0 is compared like any other value.
  return first_of(list, ck_box, [&](const custom_node& c) {
    return c.orig_row == row && c.orig_column == column;
  });
}

custom_node *find_custom_trigger(custom_list *list, uint32_t point, const char *name,
                                 const char *orig_text, unsigned tag) {
  auto of_point = [&](const custom_node& c) {
    // The point must be the node's only one, and a trigger without a command counts as absent.
    return (c.flags & cf_point_mask) == point && !c.run.empty();
  };
  auto first = [&](auto match) -> custom_node * {
    for (custom_node *n = list ? list->first : nullptr; n; n = n->next)
      if (n->kind == ck_trigger && of_point(*n) && match(*n)) return n;
    return nullptr;
  };
  // These two points belong to the whole unit, so the item keys are ignored.
  if (point == tp_screen_load || point == tp_screen_exit)
    return first([](const custom_node&) { return true; });
  custom_node *n = nullptr;
  if (tag > 0) n = first([&](const custom_node& c) { return c.tag == tag; });
  if (!n && given(name)) n = first([&](const custom_node& c) { return c.name == name; });
  if (!n && given(orig_text)) n = first([&](const custom_node& c) { return c.orig_text == orig_text; });
  return n;
}

}  // namespace kor
