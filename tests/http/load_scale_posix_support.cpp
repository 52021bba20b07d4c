#include "load_scale.h"

namespace testsupport {

// ThreadSanitizer slows every synchronisation down many times; a tenth of the connections still
// races the connection tasks against each other and against the accept loop.
#if defined(__SANITIZE_THREAD__)
LoadScale loadScale() { return {100, 100}; }
#else
LoadScale loadScale() { return {1000, 100}; }
#endif

}  // namespace testsupport
