#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quorvane {

// Starts programs that run on their own; the app never waits for them.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // This program's own executable; none when it cannot be found.
    virtual std::optional<QString> ownExecutable() const = 0;
    // Starts `program` from an argument vector; the error's description when it cannot start.
    virtual std::optional<QString> startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The real launcher. A started program gets /dev/null for standard input and output: those of
// this process carry its result to whoever launched it.
class DetachedProcessLauncher final : public ProcessLauncher {
public:
    std::optional<QString> ownExecutable() const override;
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace Quorvane
