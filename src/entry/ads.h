// The rewarded-video advertising layer. No advertising service is linked into this build, so
// initialisation completes at once and reports that no ads are available.
#pragma once

#include <functional>
#include <string>

namespace ads {

using InitCallback = std::function<void(bool success, const std::string& message)>;
void initialise(InitCallback done);

}  // namespace ads
