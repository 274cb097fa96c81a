// dyn_array: a contiguous array of fixed-size elements that grows and
// shrinks by a fixed step.  Elements are copied in and out byte for byte;
// the array never owns what a pointer element points to.
//
// An array without storage (after array_clear, or when its storage could
// not be had) refuses every change: the calls give 1 (array_item null).
// An index outside the elements in use (for array_insert: beyond count)
// is refused the same way, so no call ever touches bytes outside the
// storage.
#pragma once
#include <cstdint>

namespace kor {

struct dyn_array {
  int32_t count;         // elements in use, 0 .. capacity
  int32_t capacity;      // element slots allocated
  int32_t step;          // growth and shrink step, in elements
  int32_t element_size;  // bytes per element
  void *data;            // capacity x element_size bytes, or null
};

// A new array of count 0 with storage for capacity elements; null when it
// cannot be had (or the sizes are negative).
dyn_array *array_new(int32_t capacity, int32_t element_size, int32_t step);
// Clears the array and frees it; null is ignored.
void array_free(dyn_array *a);
// Frees the storage: the array has none afterwards and is not reusable.
void array_clear(dyn_array *a);
// Copies the element into slot count, growing by the step when full;
// 0, or 1 when refused.
int array_append(dyn_array *a, const void *element);
// As array_append, the element landing at index (0 .. count).
int array_insert(dyn_array *a, const void *element, int32_t index);
// Removes the element at index, then gives storage back by the step when
// count has fallen to capacity - step; 0, or 1 (refused, or the shrink
// failed: the element is removed all the same).
int array_remove(dyn_array *a, int32_t index);
// Reallocates for new_capacity elements; 0 (also, unchanged, for a new
// capacity of 0 or less), or 1 when refused or the storage cannot be had.
// A capacity below count is refused: elements are never dropped here.
int array_resize(dyn_array *a, int32_t new_capacity);
// Copies the element over the slot at index; 0, or 1 when refused.
int array_set(dyn_array *a, const void *element, int32_t index);
// The slot at index, or null; valid until the next call that may
// reallocate (append, insert, remove, resize).
void *array_item(const dyn_array *a, int32_t index);

}  // namespace kor
