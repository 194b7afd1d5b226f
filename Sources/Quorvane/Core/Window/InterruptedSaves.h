#pragma once

#include <QString>

#include <optional>

namespace Quorvane {

class SaveJournal;
class WindowPrompter;

// Offers back what saves cut off by a crash left: for each, asks whether to write the complete
// new content into the file, and where the answer is no (or the write fails) says where both
// versions are kept. A save that ended after all is tidied away without a word. Answers the
// message for the window's error line, if any.
std::optional<QString> offerInterruptedSaves(const SaveJournal& journal, WindowPrompter& prompter);

} // namespace Quorvane
