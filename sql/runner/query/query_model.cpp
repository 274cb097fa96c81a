// The query model's headers and names.
#include "sql/runner/query/query_model.h"

#include <algorithm>
#include <cstring>

#include "sql/runner/run/bss.h"

namespace kor::sql {

// Keeps one h_headers chain from first_header, where a header without a parent goes to the tail.
// Names are cut and compared at the same length.
query_header *current_header = nullptr;
query_header *first_header = nullptr;

namespace {
// Only its address counts: a null f_fldobj can then mean the end of a chain.
query_field unchained;
}  // namespace

query_field *not_in_object() { return &unchained; }

query_header *new_query_header(query_header *parent) {
  auto *h = bss_new<query_header>();
  h->h_flags = H_NOT_GROUPED;
  h->h_sortfd = -1;
  h->h_parent = parent;
  if (!first_header) {
    first_header = h;
  } else if (parent) {
    // The newest sub-query comes first: main M, then A and B under it, gives M, B, A.
    h->h_headers = parent->h_headers;
    parent->h_headers = h;
  } else {
    query_header *last = first_header;
    while (last->h_headers) last = last->h_headers;
    last->h_headers = h;
  }
  return h;
}

void reset_query_model() {
  current_header = nullptr;
  first_header = nullptr;
}

bool same_query_name(const char *a, const char *b) {
  if (!a || !b) return false;
  return std::strncmp(a, b, kQueryNameMax) == 0;
}

char *save_query_name(const char *name) {
  size_t n = std::min(std::strlen(name), size_t(kQueryNameMax));
  // The extra byte is the terminator, already zero from bss_alloc.
  auto *p = static_cast<char *>(bss_alloc(n + 1));
  std::memcpy(p, name, n);
  return p;
}

}  // namespace kor::sql
