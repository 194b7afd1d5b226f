/*
 * Drives a web view that shows preview pages, carrying scroll position, zoom and the last search
 * across reloads. A changed page travels from scheduleReload through a debounce timer,
 * captureScrollRatio and loadLastHTML to didFinish, which scrolls to the launch fragment or back
 * to the captured position. Navigation requests are settled in acceptNavigation: fragments become
 * scrolling, clicked web links go to the link opener, and the main frame loads nothing but
 * currentURL_. A find state must be given through setFindState before attach runs, because attach
 * is where it gets connected.
 */
#include "Quorvane/WebEngine/PreviewWebView.h"

#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QWebEngineScript>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The view's coordinator: loads and reloads, scroll positions, link decisions and the rendered find.
namespace Quorvane {

namespace {

// QUrl keeps schemes in lower case, so an exact comparison also covers a link written as "HTTPS:".
bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Falls back to the text as given when the decoded bytes are not UTF-8: "%C3%A9" becomes "é",
// while "%FF" stays "%FF".
QString percentDecoded(const QString& text)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString result = utf8.decode(decoded);
    return utf8.hasError() ? text : result;
}

// The furthest scroll offset: content 3000 pixels high in an 800 pixel window gives 2200. It is
// zero or less when nothing can scroll, so the scripts built on it guard against that before
// dividing or scrolling.
const QString maxYExpression
    = u"Math.max(document.documentElement ? document.documentElement.scrollHeight : 0, "
      "document.body ? document.body.scrollHeight : 0) - window.innerHeight"_s;

} // namespace

PreviewWebView::Coordinator::Coordinator(PreviewWebView& view, Services services)
    : webView_(&view)
    , services_(std::move(services))
{
    // Starting a running single-shot timer begins its wait anew, so a burst of edits ends in one
    // reload, a debounce interval after the last of them.
    pending_.setSingleShot(true);
    pending_.setInterval(debounce);
    connect(&pending_, &QTimer::timeout, this, [this] {
        if (!webView_)
            return;
        // The position has to be read while the old document is still shown, so the load waits in
        // the capture's completion.
        captureScrollRatio([this] { loadLastHTML(); });
    });
    connect(&view, &QWebEngineView::loadFinished, this, &Coordinator::didFinish);
    const double stored = services_.storedZoom ? services_.storedZoom() : 1.0;
    applyZoom(stored);
    if (services_.observeZoom) {
        services_.observeZoom(this, [this](const QVariant& zoom) {
            // A notification that carries no number, such as one for a removed setting, falls back
            // to the stored zoom, or to 1.0 without a store.
            const bool number = zoom.typeId() == QMetaType::Double || zoom.typeId() == QMetaType::Int
                || zoom.typeId() == QMetaType::Float;
            applyZoom(number ? zoom.toDouble() : (services_.storedZoom ? services_.storedZoom() : 1.0));
        });
    }
}

PreviewWebView::Coordinator::~Coordinator()
{
    if (const std::shared_ptr<RenderedFindState> state = findState_.lock())
        state->detach(*this);
    if (currentURL_.isValid())
        withdrawPage(currentURL_);
}

// Zero, negative, infinite and NaN factors become 1.0. The result is kept in zoom_ as well as set
// on the view, because loadLastHTML and didFinish have to set it again.
void PreviewWebView::Coordinator::applyZoom(double zoom)
{
    zoom_ = (zoom > 0 && std::isfinite(zoom)) ? zoom : 1.0;
    if (webView_)
        webView_->setZoomFactor(zoom_);
}

// The first load skips the debounce and the scroll capture, as there is no earlier document to
// read. Setting lastPage_ here also makes a following scheduleReload with the same page do
// nothing.
void PreviewWebView::Coordinator::attach(
    const QByteArray& initialPage, const std::optional<QString>& initialFragment)
{
    lastPage_ = initialPage;
    launchFragment_ = normalizedFragment(initialFragment);
    wireFindState();
    loadLastHTML();
}

void PreviewWebView::Coordinator::scheduleReload(const QString& html)
{
    // Compared without a second copy of a page that may be tens of megabytes.
    if (QAnyStringView::equal(html, QUtf8StringView(lastPage_)))
        return;
    // lastPage_ is the newest page asked for, not the one on screen. With A shown, B scheduled and
    // A scheduled again before the timer fires, A differs from B, so the timer restarts and A is
    // loaded once more.
    lastPage_ = html.toUtf8();
    lastPage_.squeeze();
    pending_.start();
}

void PreviewWebView::Coordinator::scheduleReload(const QByteArray& page)
{
    if (page == lastPage_)
        return;
    lastPage_ = page;
    pending_.start();
}

// Loads at once. Stopping the timer keeps a waiting reload from loading the same page a second
// time. No new scroll ratio is captured, so only one that is still pending gets restored.
void PreviewWebView::Coordinator::loadAgain()
{
    pending_.stop();
    loadLastHTML();
}

void PreviewWebView::Coordinator::loadLastHTML()
{
    if (!webView_)
        return;
    const QUrl previous = currentURL_;
    // currentURL_ must hold the new address before load() is called, since acceptNavigation lets
    // the main frame go to that address alone.
    currentURL_ = servePage(lastPage_);
    if (previous.isValid())
        withdrawPage(previous);
    // A new browsing context for each document: within one page, the window's name and the
    // history would outlive the document, whatever its origin.
    if (loadCount_ > 0) {
        // The first load uses the page the view already has. The zoom factor belongs to the page
        // in Qt WebEngine, so a replacement needs it set again.
        webView_->replacePage();
        webView_->setZoomFactor(zoom_);
    }
    ++loadCount_;
    webView_->load(currentURL_);
}

// Stores the position as a share of the scrollable height, so it still fits when the new document
// is longer or shorter: 1100 of 2200 pixels gives 0.5. The completion runs even when the script
// returns no number, in which case an earlier pending ratio stays as it was.
void PreviewWebView::Coordinator::captureScrollRatio(std::function<void()> completion)
{
    QPointer<Coordinator> self(this);
    runInPage(captureScrollScript(), [self, completion](const QVariant& result) {
        if (!self)
            return;
        const int type = result.typeId();
        // A script's whole number may arrive as an integer type, so a ratio of exactly 0 or 1
        // needs the integer cases.
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong) {
            const double ratio = result.toDouble();
            self->pendingScrollRatio_ = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
        }
        completion();
    });
}

// The success flag is ignored, so zoom and scrolling are also applied after a failed load. The
// launch fragment takes precedence over a pending ratio.
void PreviewWebView::Coordinator::didFinish(bool)
{
    if (!webView_)
        return;
    // The engine may reset the zoom on a new document.
    webView_->setZoomFactor(zoom_);
    if (!applyLaunchFragmentIfNeeded())
        restorePendingScroll();
}

// Works once in the coordinator's life: the flag is set before the first scroll, so later reloads
// return false and restore the ratio instead. True tells didFinish that scrolling has been taken
// care of.
bool PreviewWebView::Coordinator::applyLaunchFragmentIfNeeded()
{
    if (initialFragmentApplied_ || !launchFragment_ || launchFragment_->isEmpty())
        return false;
    initialFragmentApplied_ = true;
    const QString fragment = *launchFragment_;
    scrollToFragment(fragment);
    QPointer<Coordinator> self(this);
    // Layout that settles after the load moves the target, so the scroll is repeated at 250 and
    // 800 ms.
    for (const int delay : { 250, 800 }) {
        QTimer::singleShot(delay, this, [self, fragment] {
            if (self && self->webView_)
                self->scrollToFragment(fragment);
        });
    }
    return true;
}

void PreviewWebView::Coordinator::restorePendingScroll()
{
    if (!pendingScrollRatio_)
        return;
    const double ratio = *pendingScrollRatio_;
    const QString script = restoreScrollScript(ratio);
    runInPage(script);
    QPointer<Coordinator> self(this);
    for (const int delay : { 250, 800 }) {
        QTimer::singleShot(delay, this, [self, ratio, script, delay] {
            // The ratio doubles as a token: if a newer capture has stored a different value, or
            // the ratio has been cleared, this timer belongs to an outdated restore and must not
            // move the page.
            if (!self || !self->webView_ || self->pendingScrollRatio_ != ratio)
                return;
            self->runInPage(script);
            // Cleared only by the last repeat, so another load that finishes within the 800 ms
            // still finds the ratio and restores it.
            if (delay == 800)
                self->pendingScrollRatio_.reset();
        });
    }
}

// Dereferences the view without a check, so callers must make sure that webView_ is still there.
// The completion runs later, from the engine, and has to guard whatever it captured.
void PreviewWebView::Coordinator::runInPage(
    const QString& script, std::function<void(const QVariant&)> completion)
{
    // Apart from the page's own scripts: they run there when the page's are off, and the page can
    // neither see nor change what they keep.
    if (completion)
        webView_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(completion));
    else
        webView_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void PreviewWebView::Coordinator::scrollToFragment(const QString& fragment)
{
    if (webView_)
        runInPage(scrollToFragmentScript(percentDecoded(fragment)));
}

void PreviewWebView::Coordinator::openWebLink(const QUrl& url)
{
    if (services_.linkOpener)
        services_.linkOpener->openWebLink(url);
}

// Returning true lets the engine navigate. Fragments on schemes other than http and https are
// refused and replaced by a scroll; a web address with a fragment goes on to the link check below.
bool PreviewWebView::Coordinator::acceptNavigation(
    const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme();
    if (const std::optional<QString> fragment = fragmentIdentifier(url); fragment && !isWebScheme(scheme)) {
        // An in-page link, or a fragment of a page of ours.
        if (isMainFrame)
            scrollToFragment(*fragment);
        return false;
    }
    if (isMainFrame) {
        // Lets through the load started by loadLastHTML. A clicked link to that same address is
        // refused, so it cannot reload the page.
        if (url == currentURL_ && type != QWebEnginePage::NavigationTypeLinkClicked)
            return true;
        // A script's navigation can look like a click, and come right after one: only the link
        // the user clicked reaches the browser, once.
        if (isWebScheme(scheme))
            openIfClickedLink(url);
        return false;
    }
    // Frames inside the page may hold inline content only; the request filter stops the rest.
    return scheme == u"about" || scheme == u"data" || scheme == u"blob";
}

// Never lets a window open; at most the address goes to the browser, after the same click check as
// in the main frame.
bool PreviewWebView::Coordinator::acceptNewWindowNavigation(const QUrl& url)
{
    if (isWebScheme(url.scheme()))
        openIfClickedLink(url);
    return false;
}

void PreviewWebView::Coordinator::openIfClickedLink(const QUrl& url)
{
    if (!webView_)
        return;
    // The page's guard, in the view's own world, knows the link the user last clicked.
    QPointer<Coordinator> self(this);
    // The answer arrives after the navigation has been refused, so nothing waits for it. The
    // strict comparison in the script and the type check below mean that only a real true opens
    // the link; a page without the guard function counts as not clicked.
    runInPage(u"window.quorvaneTakeClickedLink ? window.quorvaneTakeClickedLink(%1) === true : false"_s.arg(
                  javaScriptStringLiteral(url.toString(QUrl::FullyEncoded))),
        [self, url](const QVariant& taken) {
            if (self && taken.typeId() == QMetaType::Bool && taken.toBool())
                self->openWebLink(url);
        });
}

// Skips the clicked-link check that openIfClickedLink makes, but still passes on only http and
// https.
void PreviewWebView::Coordinator::openLinkFromMenu(const QUrl& url)
{
    if (isWebScheme(url.scheme()))
        openWebLink(url);
}

// ---- Rendered find ----

void PreviewWebView::Coordinator::setFindState(std::weak_ptr<RenderedFindState> findState)
{
    // The old state must let go of this coordinator before it is replaced. The new one is only
    // stored here; wireFindState attaches it.
    if (const std::shared_ptr<RenderedFindState> previous = findState_.lock())
        previous->detach(*this);
    findState_ = std::move(findState);
}

void PreviewWebView::Coordinator::wireFindState()
{
    if (const std::shared_ptr<RenderedFindState> state = findState_.lock())
        state->attach(*this);
}

void PreviewWebView::Coordinator::openFind()
{
    promptRenderedFind();
}

void PreviewWebView::Coordinator::findNext()
{
    if (lastFindQuery_.isEmpty())
        promptRenderedFind();
    else
        runRenderedFind(lastFindQuery_, true);
}

bool PreviewWebView::Coordinator::isFocused() const
{
    if (!webView_)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != webView_->window())
        return false;
    // Focus may sit in a child widget inside the view rather than on the view itself, so the
    // parents are searched too.
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (widget == webView_)
            return true;
    }
    return false;
}

void PreviewWebView::Coordinator::scrollToTop()
{
    if (!webView_)
        return;
    webView_->setFocus();
    runInPage(u"window.scrollTo(0, 0);"_s);
}

void PreviewWebView::Coordinator::scrollToBottom()
{
    if (!webView_)
        return;
    webView_->setFocus();
    runInPage(scrollToBottomScript());
}

void PreviewWebView::Coordinator::promptRenderedFind()
{
    if (!services_.prompter)
        return;
    const std::optional<QString> answer = services_.prompter->requestText(u"Find in rendered view"_s,
        QString(), u"Find"_s, u"Cancel"_s, lastFindQuery_, u"Search rendered text"_s);
    if (!answer)
        return;
    // A cancelled or blank answer leaves lastFindQuery_ alone, so findNext still repeats the
    // earlier search. A confirmed query starts at the first hit, even if it is the same one.
    const QString query = answer->trimmed();
    if (query.isEmpty())
        return;
    lastFindQuery_ = query;
    runRenderedFind(query, false);
}

void PreviewWebView::Coordinator::runRenderedFind(const QString& query, bool advance)
{
    if (!webView_)
        return;
    webView_->setFocus();
    runInPage(renderedFindScript(query, advance));
}

// ---- Texts and scripts ----

std::optional<QString> PreviewWebView::Coordinator::normalizedFragment(const std::optional<QString>& fragment)
{
    if (!fragment)
        return std::nullopt;
    QString trimmed = fragment->trimmed();
    // Drops a single leading hash: " #intro " becomes "intro", "##a" becomes "#a", and a lone "#"
    // yields no fragment.
    if (trimmed.startsWith(u'#'))
        trimmed.remove(0, 1);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> PreviewWebView::Coordinator::fragmentIdentifier(const QUrl& url)
{
    QString text;
    if (url.hasFragment() && !url.fragment(QUrl::FullyEncoded).isEmpty()) {
        text = url.fragment(QUrl::FullyEncoded);
    } else {
        // Without a usable fragment the whole address is searched for a hash, then for an escaped
        // one: "page%23intro" yields "intro". An address ending in a bare "#" yields nothing.
        const QString absolute = url.toString(QUrl::FullyEncoded);
        if (const qsizetype hash = absolute.indexOf(u'#'); hash >= 0)
            text = absolute.mid(hash + 1);
        else if (const qsizetype escaped = absolute.indexOf(u"%23"_s, 0, Qt::CaseInsensitive); escaped >= 0)
            text = absolute.mid(escaped + 3);
    }
    text = percentDecoded(text);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Borrows JSON's escaping by writing a one-element array and cutting off its brackets: ["it's"]
// becomes "it's". The result includes its quotes, so callers must not add their own.
QString PreviewWebView::Coordinator::javaScriptStringLiteral(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(json);
    if (utf8.hasError() || decoded.size() < 2)
        return u"''"_s;
    // The JSON writer leaves U+2028 and U+2029 as they are; older script parsers end a line there.
    QString literal = decoded.mid(1, decoded.size() - 2);
    literal.replace(QChar(0x2028), u"\\u2028"_s).replace(QChar(0x2029), u"\\u2029"_s);
    return literal.size() < 2 ? u"''"_s : literal;
}

QString PreviewWebView::Coordinator::captureScrollScript()
{
    // The offsets are tried in turn, so a zero from one falls through to the next. A page with
    // nothing to scroll gives 0 instead of a division by zero.
    return u"(function () {\n"
           "  var y = window.scrollY || (document.documentElement && document.documentElement.scrollTop)"
           " || (document.body && document.body.scrollTop) || 0;\n"
           "  var maxY = "_s
        + maxYExpression + u";\n  return maxY > 0 ? y / maxY : 0;\n})();"_s;
}

QString PreviewWebView::Coordinator::restoreScrollScript(double ratio)
{
    // Fixed notation keeps a tiny ratio from being written with an exponent. A ratio of 0.5 on a
    // page that can now scroll 3000 pixels leads to 1500.
    const QString number = std::isfinite(ratio) ? QString::number(ratio, 'f', 6) : u"0"_s;
    return u"(function () {\n  var maxY = "_s + maxYExpression
        + u";\n  if (maxY > 0) { window.scrollTo(0, Math.max(0, maxY * "_s + number + u")); }\n})();"_s;
}

QString PreviewWebView::Coordinator::scrollToBottomScript()
{
    return u"(function () {\n  var maxY = "_s + maxYExpression
        + u";\n  window.scrollTo(0, Math.max(0, maxY));\n})();"_s;
}

QString PreviewWebView::Coordinator::scrollToFragmentScript(const QString& fragment)
{
    // headingTargetScript sits between the two pieces: it finds id already defined and has to
    // leave its match in target. A falsy target means no scroll.
    return u"(function () {\n  var id = "_s + javaScriptStringLiteral(fragment) + u";\n"_s
        + PreviewDocument::headingTargetScript
        + uR"(  if (target) { target.scrollIntoView({ behavior: 'smooth', block: 'start' }); }
})();)"_s;
}

// Each run first turns the previous marks back into text and merges the neighbouring text nodes,
// so a word split by an old mark can match again. Matching nodes are gathered before any is
// replaced, which keeps the tree walker from running into its own changes. Matching ignores case
// and stays within one text node, so a phrase broken by a tag is not found.
QString PreviewWebView::Coordinator::renderedFindScript(const QString& query, bool advance)
{
    // The script keeps query and index on the window, so they last as long as the document.
    // Advancing from index 2 of 3 hits gives 3, which wraps to 0; a changed query or a new
    // document starts at 0.
    return u"(function () {\n  var query = "_s + javaScriptStringLiteral(query) + u";\n  var advance = "_s
        + (advance ? u"true"_s : u"false"_s) + uR"(;
  var state = window.quorvaneFindState || { query: '', index: -1 };
  var old = document.body ? document.body.querySelectorAll('mark.quorvane-find-hit') : [];
  for (var o = 0; o < old.length; o++) {
    var parent = old[o].parentNode;
    if (!parent) { continue; }
    parent.replaceChild(document.createTextNode(old[o].textContent), old[o]);
    parent.normalize();
  }
  if (!document.getElementById('quorvane-find-style')) {
    var style = document.createElement('style');
    style.id = 'quorvane-find-style';
    style.textContent = 'mark.quorvane-find-hit{background:#fff176;color:#111827;padding:0 1px;border-radius:2px}mark.quorvane-find-current{background:#ff9800;color:#111827}';
    (document.head || document.documentElement).appendChild(style);
  }
  var needle = query.toLowerCase();
  var nodes = [];
  if (document.body && needle.length > 0) {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
    var node;
    while ((node = walker.nextNode())) {
      var parentElement = node.parentElement;
      if (!node.nodeValue || !node.nodeValue.trim() || !parentElement) { continue; }
      if (parentElement.closest('svg')) { continue; }
      var tag = parentElement.tagName.toLowerCase();
      if (tag === 'script' || tag === 'style' || tag === 'mark') { continue; }
      if (node.nodeValue.toLowerCase().indexOf(needle) >= 0) { nodes.push(node); }
    }
  }
  var hits = [];
  for (var n = 0; n < nodes.length; n++) {
    var text = nodes[n].nodeValue;
    var lower = text.toLowerCase();
    var fragment = document.createDocumentFragment();
    var start = 0;
    var at = lower.indexOf(needle, start);
    while (at >= 0) {
      if (at > start) { fragment.appendChild(document.createTextNode(text.slice(start, at))); }
      var mark = document.createElement('mark');
      mark.className = 'quorvane-find-hit';
      mark.textContent = text.slice(at, at + query.length);
      fragment.appendChild(mark);
      hits.push(mark);
      start = at + query.length;
      at = lower.indexOf(needle, start);
    }
    if (start < text.length) { fragment.appendChild(document.createTextNode(text.slice(start))); }
    nodes[n].parentNode.replaceChild(fragment, nodes[n]);
  }
  if (hits.length === 0) {
    window.quorvaneFindState = { query: query, index: -1 };
    return 0;
  }
  var next = (state.query === query && advance) ? state.index + 1 : 0;
  if (next >= hits.length) { next = 0; }
  for (var h = 0; h < hits.length; h++) { hits[h].classList.remove('quorvane-find-current'); }
  hits[next].classList.add('quorvane-find-current');
  hits[next].scrollIntoView({ behavior: 'smooth', block: 'center' });
  window.quorvaneFindState = { query: query, index: next };
  return hits.length;
})();)"_s;
}

} // namespace Quorvane
