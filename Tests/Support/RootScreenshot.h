#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

// Last: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace TestSupport {

// The whole screen of the current display as a PNG, kept for a person to look at.
inline void saveRootScreenshot(const QString& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
        if (image->bits_per_pixel == 32) {
            const QImage shot(reinterpret_cast<const uchar*>(image->data), attributes.width,
                attributes.height, image->bytes_per_line, QImage::Format_RGB32);
            QDir().mkpath(QFileInfo(path).path());
            shot.save(path);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
}

} // namespace TestSupport
