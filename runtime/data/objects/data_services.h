// The executor's database statements supplied by the object layer: OPEN,
// CLOSE, CLOSE ALL, CLOSE ALL LOCAL and REMOVE.  install_data_services
// makes them current and joins the object layer to the end of a run and
// to the callers that run out of file handles.
#pragma once
#include "runtime/interp/exec/exec_services.h"

namespace kor {

class DataServices : public ExecServices {
 public:
  int open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t branch) override;
  int close_object(uint32_t object) override;
  int close_program_objects() override;
  int close_all_objects() override;
  int remove_object(uint32_t object) override;
};

// Installs the one DataServices instance; returns it.
DataServices& install_data_services();

}  // namespace kor
