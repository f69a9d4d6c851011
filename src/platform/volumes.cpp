#include "platform/volumes.h"

namespace tarvelo {

std::vector<VolumeInfo> MountedVolumes() { return {{"/", "", "Fixed"}}; }

}  // namespace tarvelo
