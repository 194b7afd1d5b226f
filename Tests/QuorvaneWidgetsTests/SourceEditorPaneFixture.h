#pragma once

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "WidgetTestServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

// What the source pane's tests share: a window controller over one text and the pane that shows it.
namespace SourceEditorPaneTesting {

struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text)), bus, settings, sessionStore,
            prompter, launcher)
        , pane(std::make_unique<Quorvane::SourceEditorPane>(controller))
    {
        pane->setHistoryClock([this] { return now; });
    }

    Quorvane::EditorSelection& bridge() { return controller.editorSelection(); }
    Quorvane::SourceEditorPort& port() { return controller.editorSelection().editor(); }
    Quorvane::SourceTextEdit& editor() { return *pane->editor(); }
    QString text() const { return controller.view().activeDocument().editor(); }
    Quorvane::IndexRange range() { return bridge().range(); }
    std::vector<Quorvane::SourceEditHistory::EditHistoryEntry> history() const
    {
        return pane->editHistory().entries();
    }
    void type(const QString& keys) { QTest::keyClicks(&editor(), keys); }

    Quorvane::DocumentWindowController controller;
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    std::unique_ptr<Quorvane::SourceEditorPane> pane;
};

// A text of many lines with every kind of line break and a no-break space.
inline QString textOfEveryBreak(int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QString::number(line) + QStringLiteral("a\u00A0b\r\nc\rd\u2028e\u2029f\n");
    return text;
}

// Four hundred lines of five lengths: some wrap in a narrow view.
inline QString linesOfFiveLengths()
{
    QString text;
    for (int line = 0; line < 400; ++line)
        text += QStringLiteral("line ") + QString::number(line) + u' ' + QString(line % 5 * 30, u'w') + u'\n';
    return text;
}

inline bool caretShown(const QPlainTextEdit& editor)
{
    return editor.viewport()->rect().intersects(editor.cursorRect());
}

// The paragraph in the middle of the view.
inline int centreLine(const QPlainTextEdit& editor)
{
    const int position = editor.cursorForPosition(editor.viewport()->rect().center()).position();
    return editor.document()->findBlock(position).blockNumber();
}

// The editor's text as the pane shows it, every paragraph separator a line feed.
inline QString documentText(const QPlainTextEdit& editor)
{
    return editor.document()->toRawText().replace(QChar(0x2029), u'\n');
}

// Lets the event loop run until the pane has put the whole text in, for at most 30 seconds.
inline bool waitForFill(const Quorvane::SourceEditorPane& pane)
{
    const QDeadlineTimer deadline(30'000);
    while (pane.isFilling() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !pane.isFilling();
}

// Presses at `from` with Alt+Shift and lets go at `to`: a column drag in the editor's viewport.
inline void dragColumns(Quorvane::SourceTextEdit& editor, QPoint from, QPoint to)
{
    const Qt::KeyboardModifiers columns = Qt::AltModifier | Qt::ShiftModifier;
    QTest::mousePress(editor.viewport(), Qt::LeftButton, columns, from);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, columns, to);
}

// The viewport point of a shown position.
inline QPoint pointAt(Quorvane::SourceTextEdit& editor, int position)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center() + QPoint(1, 0);
}

} // namespace SourceEditorPaneTesting
