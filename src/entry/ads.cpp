#include "entry/ads.h"

namespace ads {

void initialise(InitCallback done) {
  if (done) done(false, "no advertising service in this build");
}

}  // namespace ads
