#pragma once

#include "platform/base/Resources.h"

namespace uitest {

/// The resources of the platform tests' example dialogs (see UiTesting.h for the ids).
const res::ResourceSet& ExampleResources();

}  // namespace uitest
