#pragma once

namespace tarvelo {

// The processors this process may run on (its affinity, as `taskset` sets it), at least 1.
unsigned UsableProcessorCount();

}  // namespace tarvelo
