#include "Quorvane/Core/WindowModel/ContentView.h"
#include "TabBuilding.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Session/SessionWriter.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

using SessionLongText = QuorvaneTesting::StoredWindowTest;

} // namespace

// A long unsaved text is copied apart for the write off the window's thread: the write holds it
// whole, whether it runs here (at the end) or on the writer, and edits made after the save reach
// only the tab.
TEST_F(SessionLongText, IsWrittenWholeWhereverTheWriteRuns)
{
    for (const bool onWriter : { false, true }) {
        SCOPED_TRACE(onWriter);
        ContentView view({}, {}, settings_, sessions_);
        ThreadPoolRunner runner;
        SessionWriter writer(runner);
        if (onWriter)
            view.setSessionWriter(&writer);
        QString text(ContentView::copiedApartUnits + 3, u'x');
        text[7] = u'\n';
        const QUuid id = view.documents()[0].id();
        QuorvaneTesting::rebuild(*view.documentWithID(id), [&](TabFields& f) {
            f.editor = text;
            f.isDirty = true;
        });
        view.saveSessionState(false);
        QuorvaneTesting::rebuild(*view.documentWithID(id), [&](TabFields& f) { f.editor[0] = u'y'; });
        EXPECT_EQ(writer.finish(), std::nullopt);
        EXPECT_EQ(ContentView({}, {}, settings_, sessions_).documents()[0].editor(), text);
    }
}
