/*
 * Writes a picked template into the prompt's field through Qt's property system, so no concrete
 * field type is needed.
 */
#include "Quorvane/Core/Preview/SVGTransformPickerTarget.h"

namespace Quorvane {

void SVGTransformPickerTarget::choose(qsizetype selectedIndex) const
{
    if (selectedIndex < 0 || selectedIndex >= templates.size() || templates[selectedIndex].isEmpty()
        || !field)
        return;
    field->setProperty("text", QVariant(templates[selectedIndex]));
}

} // namespace Quorvane
