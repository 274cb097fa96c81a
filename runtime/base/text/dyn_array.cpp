// dyn_array: linear growth by the step, shrink by the step, element copies.
#include "runtime/base/text/dyn_array.h"

#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

// Bytes for n elements, or -1 when they do not fit an int32.
int64_t bytes_for(const dyn_array *a, int64_t n) {
  int64_t bytes = n * a->element_size;
  return n < 0 || bytes > INT32_MAX ? -1 : bytes;
}

unsigned char *slot(const dyn_array *a, int32_t index) {
  return static_cast<unsigned char *>(a->data) + static_cast<int64_t>(index) * a->element_size;
}

// Room for one more element: grows by the step when full.
bool make_room(dyn_array *a) {
  if (a->count < a->capacity) return true;
  int64_t grown = static_cast<int64_t>(a->capacity) + a->step;
  if (grown > INT32_MAX || a->step <= 0) return false;
  return array_resize(a, static_cast<int32_t>(grown)) == 0;
}

}  // namespace

dyn_array *array_new(int32_t capacity, int32_t element_size, int32_t step) {
  if (capacity < 0 || element_size <= 0 || step < 0) return nullptr;
  auto *a = static_cast<dyn_array *>(std::malloc(sizeof(dyn_array)));
  if (!a) return nullptr;
  *a = dyn_array{0, capacity, step, element_size, nullptr};
  int64_t bytes = bytes_for(a, capacity);
  // Capacity 0 still has storage, so that the first append grows it.
  a->data = bytes < 0 ? nullptr : std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
  if (!a->data) {
    std::free(a);
    return nullptr;
  }
  return a;
}

void array_free(dyn_array *a) {
  if (!a) return;
  array_clear(a);
  std::free(a);
}

void array_clear(dyn_array *a) {
  if (!a) return;
  std::free(a->data);
  a->data = nullptr;
  a->count = 0;
}

int array_resize(dyn_array *a, int32_t new_capacity) {
  if (!a || !a->data) return 1;
  if (new_capacity <= 0) return 0;
  if (new_capacity < a->count) return 1;
  int64_t bytes = bytes_for(a, new_capacity);
  if (bytes < 0) return 1;
  void *moved = std::realloc(a->data, static_cast<size_t>(bytes));
  if (!moved) return 1;
  a->data = moved;
  a->capacity = new_capacity;
  return 0;
}

int array_append(dyn_array *a, const void *element) {
  return a ? array_insert(a, element, a->count) : 1;
}

int array_insert(dyn_array *a, const void *element, int32_t index) {
  if (!a || !a->data || !element || index < 0 || index > a->count) return 1;
  if (!make_room(a)) return 1;
  // From the end, so that nothing is overwritten before it is copied.
  for (int32_t j = a->count; j > index; --j)
    std::memcpy(slot(a, j), slot(a, j - 1), static_cast<size_t>(a->element_size));
  std::memcpy(slot(a, index), element, static_cast<size_t>(a->element_size));
  ++a->count;
  return 0;
}

int array_remove(dyn_array *a, int32_t index) {
  if (!a || !a->data || index < 0 || index >= a->count) return 1;
  --a->count;
  for (int32_t j = index; j < a->count; ++j)
    std::memcpy(slot(a, j), slot(a, j + 1), static_cast<size_t>(a->element_size));
  int32_t smaller = a->capacity - a->step;
  if (a->step > 0 && smaller > 0 && a->count == smaller) return array_resize(a, smaller);
  return 0;
}

int array_set(dyn_array *a, const void *element, int32_t index) {
  if (!a || !a->data || !element || index < 0 || index >= a->count) return 1;
  std::memcpy(slot(a, index), element, static_cast<size_t>(a->element_size));
  return 0;
}

void *array_item(const dyn_array *a, int32_t index) {
  if (!a || !a->data || index < 0 || index >= a->count) return nullptr;
  return slot(a, index);
}

}  // namespace kor
