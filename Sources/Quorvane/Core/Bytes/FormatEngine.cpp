/*
 * Both operations throw at once, so the inherited recognize() catches detect()'s error and answers
 * none.
 */
#include "Quorvane/Core/Bytes/FormatEngine.h"

namespace Quorvane {

QString MissingFormatEngine::render(const QUrl&, OutputFormat, const std::optional<QString>&) const
{
    throw FormatEngineUnavailable();
}

QString MissingFormatEngine::detect(const SharedBytes&) const
{
    throw FormatEngineUnavailable();
}

} // namespace Quorvane
