#pragma once

#include <QString>

#include <optional>

namespace Quorvane {

class SaveJournal;
class WindowPrompter;

// Offers back what saves cut off by a crash left: for each that no other window holds, asks
// whether to write the complete new content into the file, and where the answer is no (or the
// write fails) says where both versions are kept. The write goes ahead only when the file is still
// what the save left, checked as it is written; a file changed since is told about, with both
// copies kept, and never written. A save that ended after all is tidied away without a word.
// Answers the message for the window's error line, if any.
std::optional<QString> offerInterruptedSaves(const SaveJournal& journal, WindowPrompter& prompter);

} // namespace Quorvane
