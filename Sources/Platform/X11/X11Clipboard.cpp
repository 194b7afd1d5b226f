/*
 * Reads, sets and clears the X clipboard. X stores no clipboard text: the client that owns the
 * CLIPBOARD selection must answer each reader. So setText forks a detached keeper process, which
 * takes the selection, reports over a pipe and serves the text until another client takes over and
 * its open transfers end. text() asks the current owner for UTF-8, then for Latin-1, and reads the
 * answer from a property on its own window. Texts too large for one request travel in pieces, each
 * sent after the reader deletes the one before.
 */
#include "Platform/X11/X11Clipboard.h"

#include "Platform/FileDescriptor.h"
#include "Platform/Unicode.h"
#include "Platform/UniqueHandle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace Platform {

namespace {

using DisplayHandle = UniqueHandle<Display, XCloseDisplay>;
using PropertyData = UniqueHandle<unsigned char, XFree>;
using Clock = std::chrono::steady_clock;

// How long an owner may take to answer, per request and per piece of a large transfer.
constexpr std::chrono::seconds answerTimeout { 5 };
// How long a reader may leave a large transfer idle before the keeper drops it.
constexpr std::chrono::seconds transferTimeout { 30 };
// How long the caller waits for the keeper to own the selection.
constexpr std::chrono::seconds keeperStartTimeout { 10 };
// A reader refuses texts beyond this size rather than exhaust memory.
constexpr std::size_t maximumTextBytes = std::size_t { 1 } << 30;

// The server's numbers for the names used here. internAtoms fills them by position, so a new field
// needs its name at the same place in that list. XA_STRING, XA_ATOM and XA_INTEGER are predefined
// by X and need no field.
struct Atoms {
    Atom clipboard = 0;
    Atom targets = 0;
    Atom multiple = 0;
    Atom timestamp = 0;
    Atom incr = 0;
    Atom utf8String = 0;
    Atom text = 0;
    Atom textPlainUtf8 = 0;
    Atom clipboardManager = 0;
    Atom saveTargets = 0;
    Atom transfer = 0;
};

Atoms internAtoms(Display* display)
{
    // In the order of the fields of Atoms; ZEPH_SELECTION is the property that transfers use.
    std::array<const char*, 11> names
        = { "CLIPBOARD", "TARGETS", "MULTIPLE", "TIMESTAMP", "INCR", "UTF8_STRING", "TEXT",
              "text/plain;charset=utf-8", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "ZEPH_SELECTION" };
    std::array<Atom, 11> atoms {};
    // Fetches all names in one round trip; False makes the server create names it does not know
    // yet.
    XInternAtoms(
        display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
    return { atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8],
        atoms[9], atoms[10] };
}

// An empty name means the display in DISPLAY, which Xlib reads when given null.
DisplayHandle openDisplay(const std::string& name)
{
    DisplayHandle display(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
    if (!display) {
        const char* shown = name.empty() ? std::getenv("DISPLAY") : name.c_str();
        if (!shown || !*shown)
            throw ClipboardError("cannot reach the clipboard: no X display (DISPLAY is not set)");
        throw ClipboardError("cannot reach the clipboard: cannot open X display " + std::string(shown));
    }
    return display;
}

// The window is never mapped; it only serves as an address for properties and events. Property
// changes must be selected, for serverTime and for incremental reads; selection events arrive
// without a mask.
Window makeWindow(Display* display)
{
    const Window window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

// Waits for an event that `matches`, dropping the others; false when `deadline` passes first.
template <typename Predicate>
bool waitForEvent(Display* display, XEvent& event, Predicate&& matches, Clock::time_point deadline)
{
    for (;;) {
        // XPending comes before the poll for two reasons: it flushes the requests still buffered,
        // without which no answer would come, and it finds events Xlib has already read, which the
        // socket would no longer show.
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (matches(event))
                return true;
        }
        // Rounding up keeps the last fraction of a millisecond from turning into polls with
        // timeout 0. The poll's result is not needed: after an event, a signal or a timeout the
        // loop looks again.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return false;
        pollfd connection { XConnectionNumber(display), POLLIN, 0 };
        ::poll(&connection, 1, static_cast<int>(std::min<std::int64_t>(remaining.count(), INT_MAX)));
    }
}

// `bytes` is filled for 8-bit data only. For an INCR announcement, which is 32-bit, it stays empty
// and `type` tells what arrived.
struct Property {
    Atom type = 0;
    int format = 0;
    std::string bytes;
};

// Reads a whole property of 8-bit items and deletes it, which tells an incremental sender to go on.
Property takeProperty(Display* display, Window window, Atom property)
{
    Property result;
    long offset = 0; // in 32-bit units, as the protocol counts
    for (;;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        // Each read asks for at most 1 << 20 units, 4 MiB. A property of 10 MiB takes three reads,
        // at offsets 0, 1048576 and 2097152.
        const int status = XGetWindowProperty(display, window, property, offset, 1 << 20, False,
            AnyPropertyType, &type, &format, &count, &remaining, &raw);
        // Owns the buffer at once, so it is freed on the breaks and on the throw as well.
        PropertyData data(raw);
        if (status != Success)
            break;
        result.type = type;
        result.format = format;
        if (format == 8) {
            if (result.bytes.size() + count > maximumTextBytes)
                throw ClipboardError("the clipboard's text is too large");
            result.bytes.append(reinterpret_cast<const char*>(data.get()), count);
        }
        if (remaining == 0 || format != 8)
            break;
        // `count` is in bytes here; while data remains, the read was a full one, so the division
        // by 4 is exact.
        offset += static_cast<long>(count / 4);
    }
    // Must follow the last read: an incremental sender takes the deletion as leave to replace the
    // property with its next piece.
    XDeleteProperty(display, window, property);
    return result;
}

std::string readIncrementally(Display* display, Window window, const Atoms& atoms)
{
    std::string text;
    for (;;) {
        XEvent event;
        const bool arrived = waitForEvent(
            display, event,
            [&](const XEvent& candidate) {
                // Our own deletions raise PropertyNotify too, with state PropertyDelete; only a
                // new value means a piece is ready.
                return candidate.type == PropertyNotify && candidate.xproperty.window == window
                    && candidate.xproperty.atom == atoms.transfer
                    && candidate.xproperty.state == PropertyNewValue;
            },
            Clock::now() + answerTimeout);
        if (!arrived)
            throw ClipboardError("the clipboard's owner stopped sending its text");
        const Property piece = takeProperty(display, window, atoms.transfer);
        // A zero-length piece marks the end of the transfer.
        if (piece.bytes.empty())
            return text;
        // takeProperty bounds one property; this bounds the sum of the pieces.
        if (text.size() + piece.bytes.size() > maximumTextBytes)
            throw ClipboardError("the clipboard's text is too large");
        text += piece.bytes;
    }
}

// The keeper's side: serves the text to every reader until another client owns the selection.
class SelectionKeeper {
public:
    // The text is held once and shared with the transfers that send it.
    SelectionKeeper(Display* display, std::string text)
        : display_(display)
        , atoms_(internAtoms(display))
        , window_(makeWindow(display))
        , utf8_(std::make_shared<const std::string>(std::move(text)))
    {
        // XExtendedMaxRequestSize is 0 where the server lacks big requests, so the larger value is
        // the usable one. With 65535 units the chunk is 65535 * 4 - 1024 = 261116 bytes; servers
        // that allow more are held to 262144.
        const long maximumRequest = std::max(XExtendedMaxRequestSize(display), XMaxRequestSize(display));
        // Four bytes per unit, less room for the request's own header.
        chunkBytes_
            = std::clamp<std::size_t>(static_cast<std::size_t>(maximumRequest) * 4 - 1024, 4096, 1 << 18);
    }

    bool takeOwnership()
    {
        // A real server time, not CurrentTime, lets answer tell requests meant for an earlier
        // owner.
        ownedSince_ = serverTime();
        XSetSelectionOwner(display_, atoms_.clipboard, window_, ownedSince_);
        // Setting the owner gives no reply, and the server ignores it when the time is older than
        // the last change, so the result is read back.
        return XGetSelectionOwner(display_, atoms_.clipboard) == window_;
    }

    // A clipboard manager, when one runs, copies the text and keeps it after we leave.
    void offerToClipboardManager()
    {
        if (XGetSelectionOwner(display_, atoms_.clipboardManager) == None)
            return;
        // The targets the manager should save. Xlib takes 32-bit items as C longs, even where a
        // long has 64 bits, hence the element type.
        const std::array<long, 4> saved
            = { static_cast<long>(atoms_.utf8String), static_cast<long>(atoms_.textPlainUtf8),
                  static_cast<long>(XA_STRING), static_cast<long>(atoms_.text) };
        XChangeProperty(display_, window_, atoms_.transfer, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
        // Does not wait: the manager now asks for the text with ordinary requests, which only
        // serve() answers. Its final SelectionNotify is ignored there.
        XConvertSelection(
            display_, atoms_.clipboardManager, atoms_.saveTargets, atoms_.transfer, window_, ownedSince_);
    }

    void serve()
    {
        bool owned = true;
        // Losing the selection stops new readers, but transfers already begun are still completed
        // or dropped as idle.
        while (owned || !transfers_.empty()) {
            XEvent event;
            // Wakes at least once a second, so idle transfers are dropped even when no event
            // comes.
            const bool arrived = waitForEvent(
                display_, event, [](const XEvent&) { return true; }, Clock::now() + std::chrono::seconds(1));
            dropIdleTransfers();
            if (!arrived)
                continue;
            switch (event.type) {
            case SelectionRequest:
                answer(event.xselectionrequest);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == atoms_.clipboard)
                    owned = false;
                break;
            case PropertyNotify:
                // The reader's deletion asks for the next piece. Deletions that belong to no
                // transfer are ignored by continueTransfer.
                if (event.xproperty.state == PropertyDelete)
                    continueTransfer(event.xproperty.window, event.xproperty.atom);
                break;
            default:
                break;
            }
        }
    }

private:
    // One large answer under way, found again by its requestor and property. `offset` counts the
    // bytes already written, and `data` keeps the text alive without a copy for each reader.
    struct Transfer {
        Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        std::shared_ptr<const std::string> data;
        std::size_t offset = 0;
        bool finished = false;
        Clock::time_point lastActivity;
    };

    // Runs before the selection is taken, because the wait drops other events and a dropped
    // SelectionRequest would leave its reader without an answer. If no time arrives, CurrentTime
    // is returned and answer skips its comparison.
    Time serverTime()
    {
        // A zero-length append produces a PropertyNotify that carries the server's time.
        XChangeProperty(display_, window_, atoms_.timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        XEvent event;
        if (waitForEvent(
                display_, event,
                [&](const XEvent& candidate) {
                    return candidate.type == PropertyNotify && candidate.xproperty.window == window_
                        && candidate.xproperty.atom == atoms_.timestamp;
                },
                Clock::now() + answerTimeout))
            return event.xproperty.time;
        return CurrentTime;
    }

    // Every request gets a reply. Its property starts as None, which means refused, and is set
    // only once the data or the start of a transfer has been written.
    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;

        // A request stamped before we took the selection was meant for an earlier owner. Owned
        // since 5000, a request from 4900 is refused and one from 5000 served.
        const bool current
            = request.time == CurrentTime || ownedSince_ == CurrentTime || request.time >= ownedSince_;
        if (request.selection == atoms_.clipboard && request.owner == window_ && current) {
            // Obsolete clients name no property; the target then serves as one.
            const Atom property = request.property == None ? request.target : request.property;
            if (request.target == atoms_.multiple) {
                // MULTIPLE keeps its list in the named property, so the fallback for obsolete
                // clients cannot apply here.
                if (request.property != None && convertMultiple(request.requestor, request.property))
                    reply.xselection.property = request.property;
            } else if (convert(request.requestor, request.target, property)) {
                reply.xselection.property = property;
            }
        }
        // Sent after the property is written, so the reader finds the data when the notice
        // arrives.
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // The property holds pairs of target and property atoms. Each pair is converted on its own,
    // and a refused one gets None as its property: { UTF8_STRING, P, PIXMAP, Q } is written back
    // as { UTF8_STRING, P, PIXMAP, None }.
    bool convertMultiple(Window requestor, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        const int status = XGetWindowProperty(display_, requestor, property, 0, 1 << 16, False,
            AnyPropertyType, &type, &format, &count, &remaining, &raw);
        PropertyData data(raw);
        if (status != Success || format != 32 || !data)
            return false;
        // Format 32 arrives as an array of longs. The loop below ignores an unpaired last item.
        std::vector<long> pairs(count);
        std::memcpy(pairs.data(), data.get(), count * sizeof(long));
        for (std::size_t index = 0; index + 1 < pairs.size(); index += 2) {
            // A MULTIPLE inside the list is refused, since convert does not know that target, so
            // the handling cannot recurse.
            if (!convert(requestor, static_cast<Atom>(pairs[index]), static_cast<Atom>(pairs[index + 1])))
                pairs[index + 1] = static_cast<long>(None);
        }
        XChangeProperty(display_, requestor, property, type, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
        return true;
    }

    // True when the target is supported and its property was written. The list offered for TARGETS
    // must agree with the branches here; MULTIPLE is in it too, but answer handles that one.
    bool convert(Window requestor, Atom target, Atom property)
    {
        if (target == atoms_.targets) {
            const std::array<long, 7> offered = { static_cast<long>(atoms_.targets),
                static_cast<long>(atoms_.multiple), static_cast<long>(atoms_.timestamp),
                static_cast<long>(atoms_.utf8String), static_cast<long>(atoms_.textPlainUtf8),
                static_cast<long>(XA_STRING), static_cast<long>(atoms_.text) };
            XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            return true;
        }
        if (target == atoms_.timestamp) {
            // Readers may ask since when the selection is owned; Xlib wants even this single
            // 32-bit item as a long.
            const long time = static_cast<long>(ownedSince_);
            XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        if (target == atoms_.utf8String || target == atoms_.textPlainUtf8 || target == atoms_.text) {
            // TEXT lets the owner choose the encoding; UTF-8 keeps every character.
            send(requestor, property, target == atoms_.text ? atoms_.utf8String : target, utf8_);
            return true;
        }
        if (target == XA_STRING) {
            // Made for the first reader that asks for Latin-1 and then kept, as the text never
            // changes.
            if (!latin1_)
                latin1_ = std::make_shared<const std::string>(utf8ToLatin1(*utf8_));
            send(requestor, property, XA_STRING, latin1_);
            return true;
        }
        return false;
    }

    // With a chunk of 262144 bytes, a text of 600000 is announced as INCR and then sent as 262144,
    // 262144, 75712 and 0 bytes.
    void send(Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data)
    {
        if (data->size() <= chunkBytes_) {
            XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
            return;
        }
        // Too large for one request: announce the size, then send a piece each time the reader
        // deletes the property.
        XSelectInput(display_, requestor, PropertyChangeMask);
        const long size = static_cast<long>(std::min<std::size_t>(data->size(), LONG_MAX));
        XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({ requestor, property, type, std::move(data), 0, false, Clock::now() });
    }

    void continueTransfer(Window requestor, Atom property)
    {
        const auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
            return transfer.requestor == requestor && transfer.property == property;
        });
        if (found == transfers_.end())
            return;
        Transfer& transfer = *found;
        // Becomes 0 once everything is sent. That empty piece is still written, since the reader
        // waits for it as the end mark.
        const std::size_t length = std::min(chunkBytes_, transfer.data->size() - transfer.offset);
        XChangeProperty(display_, requestor, property, transfer.type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.offset),
            static_cast<int>(length));
        transfer.offset += length;
        transfer.lastActivity = Clock::now();
        // The empty piece ends the transfer.
        if (length == 0)
            finish(found);
        XFlush(display_);
    }

    void finish(std::vector<Transfer>::iterator transfer)
    {
        // Copied first, as the erase below invalidates the iterator.
        const Window requestor = transfer->requestor;
        transfers_.erase(transfer);
        // One window may have several transfers at once, through MULTIPLE for example; events from
        // it are needed until the last one ends.
        const bool stillUsed = std::any_of(transfers_.begin(), transfers_.end(),
            [&](const Transfer& other) { return other.requestor == requestor; });
        if (!stillUsed)
            XSelectInput(display_, requestor, NoEventMask);
    }

    // Also clears transfers whose reader has vanished, since no deletion will ever arrive for
    // those.
    void dropIdleTransfers()
    {
        const Clock::time_point now = Clock::now();
        for (auto transfer = transfers_.begin(); transfer != transfers_.end();) {
            if (now - transfer->lastActivity > transferTimeout) {
                finish(transfer);
                // The erase invalidated the iterators, so the scan starts over; entries already
                // passed are merely checked again.
                transfer = transfers_.begin();
            } else {
                ++transfer;
            }
        }
    }

    Display* display_;
    Atoms atoms_;
    Window window_;
    std::shared_ptr<const std::string> utf8_;
    // Null until a reader asks for Latin-1.
    std::shared_ptr<const std::string> latin1_;
    // The most data written in one request; anything longer is sent in pieces.
    std::size_t chunkBytes_ = 0;
    // Compared with request times in answer and returned for TIMESTAMP.
    Time ownedSince_ = CurrentTime;
    std::vector<Transfer> transfers_;
};

// Replaces Xlib's default handler, which would end the process on the first protocol error.
int ignoreErrors(Display*, XErrorEvent*)
{
    // A reader's window may vanish in the middle of a transfer; that ends only its transfer.
    return 0;
}

// Called when the connection to the server is lost. _exit skips the exit handlers and the buffered
// output inherited from the caller through fork, which are the caller's to run and write.
int leaveQuietly(Display*)
{
    _exit(0);
}

// Continues after partial writes and signals. Other failures are dropped, as there is nobody left
// to tell.
void reportToCaller(int fd, std::string_view message)
{
    while (!message.empty()) {
        const ssize_t written = ::write(fd, message.data(), message.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        message.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Runs in the detached keeper process; never returns.
[[noreturn]] void runKeeper(const std::string& displayName, std::string text, int readyFd)
{
    // Release the caller's streams and descriptors, so a parent reading our output sees its end.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // If the caller had closed a standard stream, /dev/null may itself have landed on 0, 1 or
        // 2 and must then stay open.
        if (devNull > STDERR_FILENO && devNull != readyFd)
            ::close(devNull);
    }
    // With readyFd 7, closes 3 to 6 here and 8 upwards below. This has to come before openDisplay,
    // whose connection would otherwise be closed too.
    if (readyFd > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(readyFd) - 1, 0);
    ::close_range(static_cast<unsigned>(readyFd) + 1, ~0U, 0);
    if (::chdir("/") != 0) {
        // Staying in the caller's folder only keeps it busy.
    }

    // Handlers are process-wide; set here, after the fork, they leave the caller's own untouched.
    // They come before openDisplay, so the keeper never runs with the default ones.
    XSetErrorHandler(ignoreErrors);
    XSetIOErrorHandler(leaveQuietly);
    DisplayHandle display;
    try {
        display = openDisplay(displayName);
    } catch (const ClipboardError& error) {
        // The leading E marks a failure; setText strips it and throws the rest in the caller's
        // process.
        reportToCaller(readyFd, std::string("E") + error.what());
        _exit(1);
    }
    SelectionKeeper keeper(display.get(), std::move(text));
    if (!keeper.takeOwnership()) {
        reportToCaller(readyFd, "Ecannot take the X clipboard selection");
        _exit(1);
    }
    // Sent only once the selection is held, so a reader that asks after setText returns finds the
    // new text. The descriptor is closed next, because keeperReport reads until end of file and
    // the keeper itself lives on.
    reportToCaller(readyFd, "R");
    ::close(readyFd);
    keeper.offerToClipboardManager();
    keeper.serve();
    _exit(0);
}

// What the keeper said before closing its end: "R" when it owns the selection, "E…" on failure.
std::string keeperReport(int fd)
{
    std::string report;
    const Clock::time_point deadline = Clock::now() + keeperStartTimeout;
    for (;;) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            throw ClipboardError("cannot set the clipboard: its keeper did not start in time");
        pollfd pipe { fd, POLLIN, 0 };
        if (::poll(&pipe, 1, static_cast<int>(remaining.count())) < 0 && errno != EINTR)
            throw ClipboardError(std::string("cannot set the clipboard: ") + std::strerror(errno));
        char buffer[512];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file, or a failed read, returns what has arrived. A keeper that died without a
        // word leaves an empty report.
        if (count <= 0)
            return report;
        report.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

// Opens nothing yet: each operation makes its own connection, so an unusable name is only reported
// then.
X11Clipboard::X11Clipboard(std::string displayName)
    : displayName_(std::move(displayName))
{
}

std::optional<std::string> X11Clipboard::text() const
{
    const DisplayHandle display = openDisplay(displayName_);
    const Atoms atoms = internAtoms(display.get());
    // Without an owner nobody would answer, so this returns at once instead of waiting for the
    // timeout.
    if (XGetSelectionOwner(display.get(), atoms.clipboard) == None)
        return std::nullopt;
    const Window window = makeWindow(display.get());

    // UTF-8 first, as Latin-1 loses characters; it is asked for only when the owner refuses UTF-8.
    // If both are refused, there is no text.
    for (const Atom target : { atoms.utf8String, static_cast<Atom>(XA_STRING) }) {
        XConvertSelection(display.get(), atoms.clipboard, target, atoms.transfer, window, CurrentTime);
        XEvent event;
        // The notice for a property written earlier is dropped in this wait. Otherwise
        // readIncrementally would take the INCR announcement for the first piece, find no data and
        // return an empty text.
        const bool answered = waitForEvent(
            display.get(), event,
            [&](const XEvent& candidate) {
                return candidate.type == SelectionNotify && candidate.xselection.requestor == window
                    && candidate.xselection.selection == atoms.clipboard;
            },
            Clock::now() + answerTimeout);
        if (!answered)
            throw ClipboardError("the clipboard's owner did not answer");
        if (event.xselection.property == None)
            continue;
        Property property = takeProperty(display.get(), window, event.xselection.property);
        // takeProperty has already deleted the announcement, which starts the sender. The pieces
        // come in the requested type, so that replaces INCR.
        if (property.type == atoms.incr) {
            property.bytes = readIncrementally(display.get(), window, atoms);
            property.type = target;
        }
        // Decided by what the owner delivered, not by what was asked for.
        if (property.type == XA_STRING)
            return latin1ToUtf8(property.bytes);
        return std::move(property.bytes);
    }
    return std::nullopt;
}

void X11Clipboard::setText(std::string text)
{
    int ends[2];
    // O_CLOEXEC keeps a program started meanwhile by another thread from inheriting the write end
    // and delaying the end of file.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw ClipboardError(std::string("cannot set the clipboard: ") + std::strerror(errno));
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);

    const pid_t child = ::fork();
    if (child < 0)
        throw ClipboardError(std::string("cannot set the clipboard: ") + std::strerror(errno));
    if (child == 0) {
        // A new session and a second fork: the keeper has no terminal and no parent that waits for it.
        ::close(ends[0]);
        ::setsid();
        const pid_t keeper = ::fork();
        // The middle process ends at once, which orphans the keeper and lets waitpid return soon.
        // If this second fork fails, no report is written and the caller gets the "ended early"
        // error.
        if (keeper != 0)
            _exit(keeper < 0 ? 1 : 0);
        runKeeper(displayName_, std::move(text), ends[1]);
    }
    // Has to come before keeperReport: a write end still open in this process would hold back the
    // end of file.
    writeEnd.reset();
    int status = 0;
    // Collects the middle process so it does not remain a zombie, and tries again after a signal.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    const std::string report = keeperReport(readEnd.get());
    if (report == "R")
        return;
    // An E alone carries no message and falls through to the general error.
    if (report.size() > 1 && report.front() == 'E')
        throw ClipboardError(report.substr(1));
    throw ClipboardError("cannot set the clipboard: its keeper ended early");
}

void X11Clipboard::clear()
{
    const DisplayHandle display = openDisplay(displayName_);
    const Atoms atoms = internAtoms(display.get());
    // The previous owner receives SelectionClear; a keeper started by setText then ends once its
    // transfers are done.
    XSetSelectionOwner(display.get(), atoms.clipboard, None, CurrentTime);
    // Waits until the server has handled the request before the connection closes.
    XSync(display.get(), False);
}

} // namespace Platform
