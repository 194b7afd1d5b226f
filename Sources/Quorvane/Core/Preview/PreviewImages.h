#pragma once

#include <QString>
#include <QStringView>

namespace Quorvane::PreviewImages {

// The Markdown body as the preview shows it. The preview reaches neither the network nor the disk,
// so an image of any source but inline data could only fail, and every failure lays the page out
// again: it shows as its alt text in a box instead, and asks for nothing. Inline images load
// lazily, as they come near the view, and decode off the page's thread. Only the renderer's own
// image elements are touched; the rest of the body is copied as it is.
QString sealed(QStringView bodyHTML);

} // namespace Quorvane::PreviewImages
