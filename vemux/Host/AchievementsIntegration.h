#pragma once

// Whether the achievements glue leaves achievements to an external integration instead of its
// own client. A process flag, switched on once by the early settings and never off.
namespace Achievements {

void EnableExternalIntegration();
bool IsUsingExternalIntegration();

} // namespace Achievements
