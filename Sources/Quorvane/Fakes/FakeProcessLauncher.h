#pragma once

#include "Quorvane/Core/Base/ProcessLauncher.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace QuorvaneFakes {

// Starts nothing and records each program it was asked to start.
class FakeProcessLauncher : public Quorvane::ProcessLauncher {
public:
    std::optional<QString> ownExecutable() const override { return executable; }
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override
    {
        started.push_back(QStringList { program } + arguments);
        return failure;
    }

    // The program's own path, as ownExecutable answers it.
    std::optional<QString> executable;
    // When set, every start fails with this message.
    std::optional<QString> failure;
    // Each start: the program, then its arguments.
    std::vector<QStringList> started;
};

} // namespace QuorvaneFakes
