/*
 * Finds the running program's own executable and starts programs that outlive this process;
 * nullopt means no usable path from ownExecutable() but success from startDetached().
 */
#include "Quorvane/Core/Base/ProcessLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace Quorvane {

std::optional<QString> DetachedProcessLauncher::ownExecutable() const
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return std::nullopt;
    return path;
}

std::optional<QString> DetachedProcessLauncher::startDetached(
    const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child neither reads this process's standard input nor writes to its standard output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return process.errorString();
    return std::nullopt;
}

} // namespace Quorvane
