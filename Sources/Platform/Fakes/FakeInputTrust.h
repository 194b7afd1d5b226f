#pragma once

#include "Platform/InputTrust.h"

namespace Platform {

// Trusted unless `refusal` holds a cause.
class FakeInputTrust final : public InputTrust {
public:
    std::optional<std::string> obstacle() const override { return refusal; }

    std::optional<std::string> refusal;
};

} // namespace Platform
