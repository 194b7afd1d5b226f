#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

namespace Quorvane {

// What the process does before it takes in a long text. The web engine starts by forking this
// process, which copies its page tables: started once a long text and its editor are in, the
// window's thread waits for the copy. The program sets the preparation that starts the engine
// first; without one (tests) a long text goes in at once.
namespace LongTextPreparation {

// A file this size or larger is a long text.
constexpr qint64 fromBytes = qint64(4) << 20;

// Starts the preparation and calls `ready`, on the window's thread, once it is done; `ready` is
// dropped when `context` goes first.
using Preparation = std::function<void(QObject* context, std::function<void()> ready)>;
void set(Preparation preparation);

// Calls `ready` once the preparation is done, at once when there is none or it was done before.
void prepare(QObject* context, std::function<void()> ready);

} // namespace LongTextPreparation

} // namespace Quorvane
