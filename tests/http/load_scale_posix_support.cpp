#include "load_scale.h"

namespace testsupport {

LoadScale loadScale() { return {1000, 100}; }

}  // namespace testsupport
