// The network and hard disk page's parts that tests reach. GS thread.
#pragma once

#include <string>

namespace FullscreenUI::Internal {

// Forgets the adapter kind lists, so that the next frame with the adapter on builds them again.
void ResetEthernetApiListsForTests();
// The image name for a size: "DEV9hdd_{size}GB_LBA28.raw" up to 120 GB, "..._LBA48.raw" above.
std::string HddImageName(int size_gb);

} // namespace FullscreenUI::Internal
