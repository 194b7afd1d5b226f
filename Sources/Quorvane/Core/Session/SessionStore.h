#pragma once

#include "Quorvane/Core/Session/QuorvaneSessionFile.h"

namespace Quorvane {

// Where the window's restorable tabs are kept between launches. Errors are dropped: a session
// that cannot be read or written never stops the window.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The session as it stands: none stored is neither a file nor damage.
    virtual SessionFileReading load() const = 0;
    virtual void save(const QuorvaneSessionFile& file) = 0;
    virtual void clear() = 0;
};

} // namespace Quorvane
