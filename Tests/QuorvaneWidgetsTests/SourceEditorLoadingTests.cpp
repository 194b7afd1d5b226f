// The source editor while its tab's file is read on a worker.
#include "SourceEditorPaneFixture.h"

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Fakes/HeldRunner.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

TEST(SourceEditorPane, TakesNoKeyNorUndoWhileItsTabsFileIsRead)
{
    TestSupport::TemporaryFolder folder("quorvane-loading");
    std::string content;
    // Adds lines of 64 bytes until the file reaches the size limit. Only ASCII and plain line
    // feeds are used, so the text and the shown document are equal and can be compared directly.
    while (content.size() < InvocationParser::windowFirstSize)
        content += std::string(63, 'a') + '\n';
    const std::filesystem::path path = folder.path() / "big.txt";
    Platform::writeFileAtomically(path, content);
    const QString text = QString::fromStdString(content);
    Fixture fixture({});
    QuorvaneFakes::HeldRunner runner;
    // Set before the file is opened, so that the read goes to this runner and stays pending until
    // finishAll(). The loading state then holds for as long as the checks need it.
    fixture.controller.probe().setBackgroundRunner(runner);

    fixture.controller.files().openFileInDocument(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    ASSERT_TRUE(fixture.controller.view().activeDocument().sourceFileLoading());
    EXPECT_TRUE(fixture.editor().isReadOnly());
    fixture.type(u"TYPED"_s);
    EXPECT_EQ(fixture.text(), QString());
    EXPECT_EQ(documentText(fixture.editor()), QString());
    runner.finishAll();
    // The end of the read does not mean that the document holds the whole text yet, as it may go
    // in by pieces.
    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_FALSE(fixture.editor().isReadOnly());
    fixture.type(u"x"_s);
    EXPECT_EQ(fixture.text(), u"x"_s + text);

    // A reload shows the edit the user agreed to lose until the read ends, and neither keys nor
    // the Edit menu's Undo change it meanwhile.
    fixture.prompter.answers = { true };
    fixture.controller.files().reloadCurrentFileFromDisk();
    ASSERT_TRUE(fixture.controller.view().activeDocument().sourceFileLoading());
    EXPECT_TRUE(fixture.editor().isReadOnly());
    const auto* overlay = fixture.pane->findChild<QWidget*>(u"loadingOverlay"_s);
    ASSERT_TRUE(overlay);
    // isHidden() tells only whether the overlay itself was hidden, so the check does not depend on
    // the pane being on screen.
    EXPECT_FALSE(overlay->isHidden());
    // Among sibling widgets, a later child is stacked above an earlier one, so this checks that
    // the overlay covers the editor.
    EXPECT_GT(fixture.pane->children().indexOf(overlay), fixture.pane->children().indexOf(&fixture.editor()));
    fixture.type(u"y"_s);
    // An undo that got through would remove the "x" typed after the first read.
    QMetaObject::invokeMethod(&fixture.editor(), "undo");
    EXPECT_EQ(fixture.text(), u"x"_s + text);
    EXPECT_EQ(documentText(fixture.editor()), u"x"_s + text);
    runner.finishAll();
    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_FALSE(fixture.editor().isReadOnly());
    EXPECT_EQ(fixture.text(), text);
    EXPECT_EQ(documentText(fixture.editor()), text);
}
