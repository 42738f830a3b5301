#pragma once

#include "platform/base/Resources.h"

namespace res {

/// Icon 128: the program's 32 x 32 and 16 x 16 images in 16 colours.
[[nodiscard]] IconResource MainFrameIcon();

}  // namespace res
