#pragma once

#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <vector>

namespace ZephCore {

// The built-in transforms in registration order (the order equal scores keep when ranked).
std::vector<TransformPointer> makeBuiltinTransforms();

} // namespace ZephCore
