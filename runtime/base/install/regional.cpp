// The process-wide regional settings.
#include "runtime/base/install/regional.h"

namespace kor {

RegionalSettings& regional() {
  static RegionalSettings settings;
  return settings;
}

}  // namespace kor
