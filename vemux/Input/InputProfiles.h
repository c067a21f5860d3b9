#pragma once

#include <string>
#include <vector>

namespace Pad {

// The names of the input profiles: the "*.ini" files of the input-profile folder without their
// extension, sorted; empty when there are none.
std::vector<std::string> ListInputProfiles();

} // namespace Pad
