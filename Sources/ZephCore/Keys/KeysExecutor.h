#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"
#include "ZephCore/Keys/KeyAction.h"

#include <string>
#include <vector>

namespace ZephCore {

class TransformRegistry;

// Carries out parsed key strings: key presses through the environment's keyboard, waits on its
// clock, and the Zeph buffer, a text that lives as long as the executor.
class KeysExecutor {
public:
    explicit KeysExecutor(CommandEnvironment& environment);
    // Resolves buffer transforms through `registry` instead of the shared one.
    KeysExecutor(CommandEnvironment& environment, const TransformRegistry& registry);
    KeysExecutor(const KeysExecutor&) = delete;
    KeysExecutor& operator=(const KeysExecutor&) = delete;

    // Runs the actions in order. Failures of single actions are reported on standard error and
    // the run goes on; throws CommandExit(5) when input cannot be sent.
    void executeKeysActions(const std::vector<KeyAction>& actions);

    const std::string& clipboardBuffer() const { return clipboardBuffer_; }

private:
    void execute(const std::vector<KeyAction>& actions, bool insidePaste);
    // One step each; `insidePaste` is set while a pasted buffer runs.
    void run(const KeyAction::TypeKey& key, bool insidePaste);
    void run(const KeyAction::Pause& pause, bool insidePaste);
    void run(const KeyAction::InsertBefore& insert, bool insidePaste);
    void run(const KeyAction::InsertAfter& insert, bool insidePaste);
    void run(const KeyAction::TrimBefore& trim, bool insidePaste);
    void run(const KeyAction::TrimAfter& trim, bool insidePaste);
    void run(const KeyAction::TransformBuffer& transform, bool insidePaste);
    void run(const KeyAction::GrabClipboard& grab, bool insidePaste);
    void run(const KeyAction::PutToClipboard& put, bool insidePaste);
    void run(const KeyAction::PasteBuffer& paste, bool insidePaste);

    CommandEnvironment& environment_;
    const TransformRegistry& registry_;
    std::string clipboardBuffer_;
};

} // namespace ZephCore
