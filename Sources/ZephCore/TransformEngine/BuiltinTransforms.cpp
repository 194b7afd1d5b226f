#include "ZephCore/TransformEngine/BuiltinTransforms.h"

namespace ZephCore {

std::vector<TransformPointer> makeBuiltinTransforms()
{
    return {};
}

} // namespace ZephCore
