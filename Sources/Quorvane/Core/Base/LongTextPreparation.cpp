/*
 * Holds one process-wide preparation and runs it before a long text goes in, or calls `ready`
 * directly when none is set.
 */
#include "Quorvane/Core/Base/LongTextPreparation.h"

#include <utility>

namespace Quorvane::LongTextPreparation {

namespace {

Preparation& installed()
{
    // Built on first use, so set() does not depend on static initialization order.
    static Preparation preparation;
    return preparation;
}

} // namespace

void set(Preparation preparation)
{
    installed() = std::move(preparation);
}

void prepare(QObject* context, std::function<void()> ready)
{
    if (const Preparation& preparation = installed())
        preparation(context, std::move(ready));
    else
        ready();
}

} // namespace Quorvane::LongTextPreparation
