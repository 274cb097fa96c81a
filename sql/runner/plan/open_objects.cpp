// korsql's program frame and the opening of the enquiry's objects.
#include "sql/runner/plan/open_objects.h"

#include <cstring>
#include <vector>

#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/frames/descriptor_frame.h"
#include "runtime/optab/layout.h"
#include "sql/runner/query/object_def.h"
#include "sql/runner/query/query_model.h"

namespace kor::sql {

namespace {

constexpr int32_t kUnknownRecords = 999;

ProgFrame frame;
std::vector<uint32_t> opened;  // the descriptors opened, in order

// Every object with a descriptor, each descriptor once: the objects of
// each query in h_headers order, then the INSERT targets.
std::vector<query_object *> enquiry_objects() {
  std::vector<query_object *> out;
  std::vector<int32_t> seen;
  auto add = [&](query_object *o) {
    if (o->o_desc < 0) return;
    for (int32_t d : seen)
      if (d == o->o_desc) return;
    seen.push_back(o->o_desc);
    out.push_back(o);
  };
  for (query_header *h = first_header; h; h = h->h_headers)
    for (query_object *o = h->h_objects; o; o = o->o_next) add(o);
  for (query_header *h = first_header; h; h = h->h_headers)
    for (query_object *o = h->h_into_objects; o; o = o->o_next) add(o);
  return out;
}

}  // namespace

bool open_query_objects() {
  descriptor_segment& seg = query_descriptors();
  std::vector<query_object *> objects = enquiry_objects();
  std::size_t data_size = 0;
  // each object's record buffer has its own place in the data area
  for (std::size_t n = 0; n < objects.size(); ++n) {
    unsigned char *desc = seg.bytes.data() + objects[n]->o_desc;
    optab::put(desc, optab::object::number, uint32_t(n));
    optab::put(desc, optab::object::buffer, uint32_t(data_size));
    data_size += std::size_t(objects[n]->o_recsize);
  }
  make_descriptor_frame(frame, seg.bytes.data(), seg.used, data_size, objects.size());
  // the record buffers move into the frame's data area
  std::vector<unsigned char *> before(objects.size());
  std::size_t at = 0;
  for (std::size_t n = 0; n < objects.size(); ++n) {
    query_object *o = objects[n];
    unsigned char *buffer = frame.data.data() + at;
    if (o->o_record) std::memcpy(buffer, o->o_record, std::size_t(o->o_recsize));
    before[n] = o->o_record;
    o->o_record = buffer;
    at += std::size_t(o->o_recsize);
  }
  // a sub-query's copy of an enclosing query's object was made with that
  // object's buffer: it follows the buffer to its new place, so that it
  // reads the enclosing query's current record
  for (query_header *h = first_header; h; h = h->h_headers)
    for (query_field *f = h->h_fields; f; f = f->f_next) {
      query_object *c = f->f_object;
      if (!c || !(c->o_flags & O_OUTER_COPY)) continue;
      for (std::size_t n = 0; n < objects.size(); ++n)
        if (c != objects[n] && c->o_record && c->o_record == before[n]) {
          c->o_record = objects[n]->o_record;
          break;
        }
    }
  for (query_object *o : objects) {
    uint32_t desc = uint32_t(o->o_desc);
    if (open_object_quiet(desc, 0, 0, 0, true) < 0) return false;
    opened.push_back(desc);
    stat_record st{};
    o->o_records = stat_object(desc, &st, 0) < 0 || st.n_records < 0 ? kUnknownRecords
                                                                       : st.n_records;
  }
  return true;
}

void close_query_objects() {
  std::vector<uint32_t> objects;
  objects.swap(opened);
  for (uint32_t desc : objects)
    if (object_info(desc).handle >= 0) close_object(desc, 0);
}

}  // namespace kor::sql
