/*
 * Gives the application its web engine through one exported C function, which hands out a single
 * shared object. That object makes the preview views and the exporters and forwards the remaining
 * calls to PreviewWebView.
 */
#include "Quorvane/Panes/WebEngineModule.h"
#include "Quorvane/WebEngine/PreviewWebView.h"
#include "Quorvane/WebEngine/WebEngineExport.h"

namespace Quorvane {

namespace {

class PreviewWebEngine final : public WebEngineModule {
public:
    // Made at the library's first use, before any web class: the page scheme is known to the
    // engine before its first profile.
    PreviewWebEngine() { PreviewWebView::registerScheme(); }

    PreviewWebHost* makePreviewView(const QByteArray& page, std::weak_ptr<RenderedFindState> findState,
        const std::optional<QString>& initialFragment, PreviewWebServices services, QWidget* parent) override
    {
        return new PreviewWebView(page, std::move(findState), initialFragment, std::move(services), parent);
    }

    std::unique_ptr<WebPageExporter> makeExporter(PrintDialogRunner& dialog) override
    {
        return std::make_unique<WebEnginePageExporter>(dialog);
    }

    void useMermaidModules(std::function<QByteArray(const QString& file)> read) override
    {
        PreviewWebView::useMermaidModules(std::move(read));
    }
    void startEngine() override { PreviewWebView::profile(); }
};

} // namespace

} // namespace Quorvane

// A caller built for another interface version gets null before the engine object exists, so the
// page scheme is not registered for it. Later matching calls return the same static object, which
// the caller must not delete.
extern "C" Q_DECL_EXPORT Quorvane::WebEngineModule* quorvaneWebEngineModule(int interfaceVersion)
{
    if (interfaceVersion != Quorvane::WebEngineModule::interfaceVersion)
        return nullptr;
    static Quorvane::PreviewWebEngine engine;
    return &engine;
}
