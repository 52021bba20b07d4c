#include "load_scale.h"

namespace testsupport {

LoadScale loadScale() { return {100, 100}; }

}  // namespace testsupport
