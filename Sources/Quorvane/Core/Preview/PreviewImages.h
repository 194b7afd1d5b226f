#pragma once

#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>

namespace Quorvane::PreviewImages {

// The Markdown body as the preview shows it. The preview reaches neither the network nor the disk,
// so an image of any source but inline data could only fail, and every failure lays the page out
// again: it shows as its alt text in a box instead, and asks for nothing. Inline images load
// lazily, as they come near the view, and decode off the page's thread; a PNG's or GIF's size is
// written in, so its box is laid out once, before the image arrives. Only the renderer's own image
// elements are touched. A paragraph of more than `runElements` elements is cut into runs the engine
// lays out only near the view (see `inRuns`). The rest of the body is copied as it is.
QString sealed(QStringView bodyHTML);

// The engine lays a paragraph out whole, at some tens of microseconds an element: a paragraph of
// a hundred thousand images or links takes seconds at every load. Cut at its line feeds into runs
// of at least `runElements` elements, each a block the engine skips while it is far from the view,
// it costs what the runs in view cost. A run starts a new line, which only such paragraphs show.
// A paragraph whose tags do not balance, or that holds a drawing, stays whole. A run's inline
// images wait in `data-quorvane-src` for the page's script to load them as the run nears the view:
// the engine loads inline data at once, lazily or not.
inline constexpr int runElements = 1000;
QString inRuns(QString bodyHTML);

// The pixel size a PNG or GIF data address gives in its header; none for other images or a
// header that cannot be read.
std::optional<QSize> dataImageSize(QStringView address);

} // namespace Quorvane::PreviewImages
