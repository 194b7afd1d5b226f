#pragma once

#include "Quorvane/Core/Session/QuorvaneSessionFile.h"

namespace Quorvane {

// Where the window's restorable tabs are kept between launches. A session that cannot be read or
// written never stops the window: a failed save answers why, for the window to say.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The session as it stands: none stored is neither a file nor damage.
    virtual SessionFileReading load() const = 0;
    // Each answers none when written, else why not.
    virtual std::optional<QString> save(const QuorvaneSessionFile& file) = 0;
    virtual std::optional<QString> clear() = 0;
};

} // namespace Quorvane
