/*
 * Finds the zeph program, starts it with a string of keys and brings its failure back to the tab
 * that asked. A run goes through three stages: the lookup and the focus change happen at once, the
 * start follows from a timer, and the report comes from the process's signals. The timer and the
 * signal handlers that report are tied to the window's lifetime object, so they do not fire once
 * it is gone. The scratch pane's text is set here too.
 */
#include "Quorvane/Core/Commands/ZephRunner.h"

#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Standard error as UTF-8; undecodable bytes count as nothing written.
QString decodedStandardError(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error. decode() works lazily, so
    // its result must be stored before hasError() is asked.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// The report of an ended run; none for success.
std::optional<QString> zephReport(int status, const QByteArray& standardError)
{
    // Success reports nothing, even with output on standard error. Status 2 with "bad key" gives
    // "zeph: bad key"; with no readable output it gives "zeph exited with status 2."
    if (status == 0)
        return std::nullopt;
    const QString text = decodedStandardError(standardError);
    if (!text.isEmpty())
        return u"zeph: "_s + text.trimmed();
    return u"zeph exited with status "_s + QString::number(status) + u"."_s;
}

} // namespace

std::vector<QString> ZephRunner::defaultZephCandidates()
{
    std::vector<QString> candidates;
    // The program's own folder stands in for the app bundle: the build and install trees put zeph there.
    if (const QString folder = QCoreApplication::applicationDirPath(); !folder.isEmpty())
        candidates.push_back(QDir(folder).filePath(u"zeph"_s));
    candidates.push_back(u"/usr/local/bin/zeph"_s);
    candidates.push_back(u"/usr/bin/zeph"_s);
    candidates.push_back(QDir::homePath() + u"/.local/bin/zeph"_s);
    return candidates;
}

std::optional<QString> ZephRunner::findZephBinary() const
{
    // The order is the priority: the first executable file wins. A replaced list is used alone, so
    // an empty one finds nothing.
    const std::vector<QString> candidates = zephCandidates_ ? *zephCandidates_ : defaultZephCandidates();
    const auto found = std::find_if(candidates.begin(), candidates.end(), [](const QString& path) {
        const QFileInfo file(path);
        return file.isFile() && file.isExecutable();
    });
    return found == candidates.end() ? std::nullopt : std::optional(*found);
}

void ZephRunner::runZephKeys(const QString& keys)
{
    // The id is kept, not a reference: the tab may be closed or moved in the list before the run
    // ends.
    const QUuid tabID = window_.view().activeDocument().id();
    const std::optional<QString> program = findZephBinary();
    if (!program) {
        window_.setLastError(zephNotFound.toString());
        return;
    }
    window_.scratchSelection().editor().focusEditor();
    const auto report = [this, tabID](const QString& message) {
        QuorvaneDocumentState* tab = window_.view().documentWithID(tabID);
        if (!tab)
            return;
        window_.setLastError(*tab, message);
    };
    // The focus change takes effect before the first keystroke.
    QTimer::singleShot(80, &window_.lifetime(), [this, program = *program, keys, report] {
        // The lifetime object is the parent, so a process still running is killed and destroyed
        // along with it.
        auto* process = new QProcess(&window_.lifetime());
        auto standardError = std::make_shared<QByteArray>();
        process->setProgram(program);
        // No shell is involved: keys containing spaces still arrive as one argument.
        process->setArguments({ u"keys"_s, keys });
        // Our own standard output carries the window's result, and our input may be a piped launch's.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::readyReadStandardError, process,
            [process, standardError] { standardError->append(process->readAllStandardError()); });
        QObject::connect(process, &QProcess::finished, &window_.lifetime(),
            [process, standardError, report](int exitCode, QProcess::ExitStatus) {
                // Takes whatever arrived after the last read signal, so the report has the whole
                // message.
                standardError->append(process->readAllStandardError());
                if (const std::optional<QString> message = zephReport(exitCode, *standardError))
                    report(*message);
                process->deleteLater();
            });
        QObject::connect(process, &QProcess::errorOccurred, &window_.lifetime(),
            [process, report](QProcess::ProcessError error) {
                // Only a failed start comes without finished(). Other errors, such as a crash,
                // leave the report and the deletion to the handler above, which would otherwise be
                // doubled.
                if (error != QProcess::FailedToStart)
                    return;
                report(u"Failed to run zeph: "_s + process->errorString());
                process->deleteLater();
            });
        // Started after the connections, so that no early signal is missed.
        process->start();
    });
}

void ZephRunner::setScratchText(QString text)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    // The same text opens no edit and reports no change.
    if (tab.scratchText() == text)
        return;
    // Lives to the end of the method, so the change and its report both fall within one edit.
    WindowEdit edit = window_.beginEdit();
    window_.reportTabChanges(tab, tab.setScratchText(std::move(text)));
}

} // namespace Quorvane
