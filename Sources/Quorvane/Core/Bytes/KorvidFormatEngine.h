#pragma once

#include "Quorvane/Core/Bytes/FormatEngine.h"

namespace Quorvane {

// The binary format engine of KorvidKit behind the app's seam, with its built-in specs and
// extractors. Stateless, so one instance serves the main thread and background renders alike.
class KorvidFormatEngine final : public FormatEngine {
public:
    QString render(const QUrl& fileURL, OutputFormat format,
        const std::optional<QString>& specIdentifier) const override;
    QString detect(const SharedBytes& bytes) const override;
    std::optional<QString> recognize(const SharedBytes& bytes) const override;
    std::vector<QString> availableFormats() const override;
};

} // namespace Quorvane
