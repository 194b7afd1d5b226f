#include "Quorvane/Panes/WebEngineModule.h"

#include "Quorvane/Core/DocumentWindowController.h"
#include "Quorvane/Panes/DocumentPrinting.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "WidgetTestServices.h"

#include <QLabel>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Makes the program's loader answer as if the library could not be loaded, until it goes.
class MissingLibrary {
public:
    MissingLibrary() { WebEngineModuleLoader::overrideForTesting(WebEngineModuleLoader::Result{nullptr, reason}); }
    ~MissingLibrary() { WebEngineModuleLoader::overrideForTesting(std::nullopt); }
    MissingLibrary(const MissingLibrary&) = delete;
    MissingLibrary& operator=(const MissingLibrary&) = delete;

    const QString reason = u"/nowhere/libQuorvaneWebEngine.so: not found"_s;
};

class NoPrintDialog final : public PrintDialogRunner {
public:
    bool run(QPrinter&) override { return false; }
};

} // namespace

TEST(WebEngineModuleLoader, LoadsTheLibraryAndSaysWhyEveryOtherCandidateFailed)
{
    QTemporaryFile notALibrary;
    ASSERT_TRUE(notALibrary.open());
    notALibrary.write("not an ELF file");
    notALibrary.flush();
    const WebEngineModuleLoader::Result failed =
        WebEngineModuleLoader::load({u"/nowhere/libQuorvaneWebEngine.so"_s, notALibrary.fileName()});
    EXPECT_EQ(failed.module, nullptr);
    EXPECT_TRUE(failed.error.contains(u"/nowhere/libQuorvaneWebEngine.so: not found"_s)) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains(notALibrary.fileName())) << failed.error.toStdString();

    const WebEngineModuleLoader::Result loaded =
        WebEngineModuleLoader::load({u"/nowhere/libQuorvaneWebEngine.so"_s, QStringLiteral(QUORVANE_WEBENGINE_MODULE)});
    EXPECT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded.error, QString());

    const QStringList candidates = WebEngineModuleLoader::candidatePaths(u"/opt/q/bin"_s);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], u"/opt/q/bin/libQuorvaneWebEngine.so"_s);
    EXPECT_TRUE(candidates[1].endsWith(u"/quorvane/libQuorvaneWebEngine.so"_s)) << candidates[1].toStdString();
}

TEST(WebEngineModuleLoader, WithoutTheLibraryThePreviewAndTheExportsSayWhy)
{
    const MissingLibrary missing;
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(QuorvaneWidgetTesting::payloadLaunch(u"# Title"_s), services.bus,
                                        services.settings, services.sessionStore, services.prompter,
                                        services.launcher);
    PreviewPane pane(controller);
    pane.show();
    controller.setMode(AppMode::markdown);
    pane.render();
    auto* label = qobject_cast<QLabel*>(pane.webView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), WebEngineModuleLoader::unavailableText(missing.reason));
    EXPECT_TRUE(label->text().contains(missing.reason));

    NoPrintDialog dialog;
    WebEngineDocumentExporter exporter(dialog);
    std::optional<QuorvaneExportSupport::ExportError> error;
    bool called = false;
    exporter.exportPDF(u"<p>x</p>"_s, QUrl::fromLocalFile(u"/tmp/never.pdf"_s), 1200,
                       [&](const std::optional<QuorvaneExportSupport::ExportError>& given) {
                           called = true;
                           error = given;
                       });
    EXPECT_FALSE(called); // later, as a job's completion
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, WebEngineDocumentExporter::unavailable(missing.reason));
}
