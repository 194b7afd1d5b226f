/*
 * Drives a window's hex view on and off over a text or byte payload and checks what the tab then
 * holds and what a save writes. A tab can carry both decoded text and the bytes it came from:
 * untouched bytes survive a round trip and are saved as they are, while a text edit drops them and
 * makes the text the content. Leaving the hex view decodes the bytes, either at once or, for large
 * content, on a worker whose answer counts only if the bytes have not changed since. The tests
 * call appear() before any command, and read the tab afresh after each step.
 */
#include "Quorvane/Core/Commands/HexCommands.h"

#include "Quorvane/Fakes/HeldRunner.h"
#include "Window/WindowTestFixture.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

TEST(HexCommands, HexOnAndOffRestoresAnUntouchedUTF16TextExactly)
{
    const QuorvaneTesting::IsolatedHome folder;
    // The length is given because the text holds zero bytes, which would otherwise end it early: a
    // two-byte mark plus four two-byte units makes 10.
    const std::string utf16 { "\xFF\xFEh\0i\0\r\0\n\0", 10 };
    const std::filesystem::path toggled = folder.path() / "toggled.txt";
    const std::filesystem::path plain = folder.path() / "plain.txt";
    QuorvaneTesting::writeFile(toggled, utf16);
    QuorvaneTesting::writeFile(plain, utf16);
    Window window(fileLaunch(toggled, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    window.controller.appear();

    window.controller.hex().setHexView(true);
    // The grid must show the ten raw bytes, not the four that the editor text would give as UTF-8.
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf(utf16));
    window.controller.hex().setHexView(false);
    EXPECT_FALSE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().editor(), u"hi\r\n"_s);
    EXPECT_EQ(window.tab().sourceTextEncoding(), DecodedTextEncoding::utf16LE);
    EXPECT_EQ(window.tab().sourceTextRawBytes(), QuorvaneTesting::bytesOf(utf16));
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.controller.title(), u"toggled.txt"_s);

    // This window never enters the hex view, so its save is the yardstick: the toggled file must
    // come out the same.
    Window untouched(fileLaunch(plain, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    untouched.controller.appear();
    window.controller.files().save();
    untouched.controller.files().save();
    EXPECT_EQ(fileText(toggled), fileText(plain));

    // After a byte edit the bytes are read back as UTF-8, as any edit would be.
    Window edited(fileLaunch(plain, u"hi\r\n"_s, DecodedTextEncoding::utf8, "hi\r\n"));
    edited.controller.appear();
    // The bytes come from the payload, four of them, although the file on disk still holds the
    // UTF-16 form.
    edited.controller.hex().setHexView(true);
    // Offset and value arrive as typed text, and the value is hexadecimal: 48 is H, replacing the
    // h at offset 0.
    edited.controller.hex().editByte(u"0"_s, u"48"_s);
    edited.controller.hex().setHexView(false);
    EXPECT_EQ(edited.tab().editor(), u"Hi\r\n"_s);
    EXPECT_TRUE(edited.tab().isDirty());
}

TEST(HexCommands, BytesThatAreNotUTF8StayTheContentUntilTheTextIsEditedAndTheLossIsSaidAndAsked)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "bytes.bin";
    // A lone FF and a cut three-byte sequence: two replacements for three bytes.
    const std::string bytes { "\x00\xFF\x10\xE2\x82", 5 };
    QuorvaneTesting::writeFile(path, bytes);
    InvocationPayload payload = fileLaunch(path, {}, DecodedTextEncoding::utf8, bytes);
    // Moving the bytes from the raw-text field to sourceBytes launches the tab as binary, so it
    // opens in the hex view.
    payload.sourceTextRawBytes = std::nullopt;
    payload.sourceBytes = QuorvaneTesting::bytesOf(bytes);
    Window window(payload);
    window.controller.appear();
    ASSERT_TRUE(window.tab().hexViewEnabled());

    // The message counts bytes, not replacement characters: FF, E2 and 82 make three, though the
    // text shows U+FFFD twice.
    const QString said = u"3 bytes could not be read as UTF-8 and show as U+FFFD."_s;
    window.controller.hex().setHexView(false);
    // An explicit length of 4 keeps the leading zero character from ending the expected string.
    EXPECT_EQ(window.tab().editor(), QString::fromUtf16(u"\0\uFFFD\x10\uFFFD", 4));
    EXPECT_EQ(window.tab().lastError(), said);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.controller.title(), u"bytes.bin"_s);
    // Unedited, the bytes are saved as they are: nothing is replaced, nothing asked.
    window.controller.files().save();
    EXPECT_EQ(fileText(path), bytes);
    window.controller.hex().setHexView(true);
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf(bytes));
    window.controller.hex().setHexView(false);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.tab().lastError(), said);
    EXPECT_TRUE(window.prompter.prompts.empty());

    // The first text edit makes the text the content; its first save asks, and Cancel writes nothing.
    window.controller.setEditorText(window.tab().editor() + u"x"_s);
    EXPECT_TRUE(window.tab().isDirty());
    // With the raw bytes gone, a later save has to encode the editor text, which is where the loss
    // would become real.
    EXPECT_EQ(window.tab().sourceTextRawBytes(), std::nullopt);
    // No answer is queued in the prompter, so this question ends as a Cancel and the tab stays
    // dirty.
    window.controller.files().save();
    ASSERT_EQ(window.prompter.prompts.size(), 1u);
    const QuorvaneFakes::Prompt& question = window.prompter.prompts[0];
    EXPECT_EQ(question.message, u"Save replaces 3 unreadable bytes with U+FFFD."_s);
    EXPECT_EQ(question.confirmTitle + u"/"_s + question.cancelTitle, u"Save/Cancel"_s);
    EXPECT_EQ(fileText(path), bytes);
    EXPECT_TRUE(window.tab().isDirty());
    window.prompter.answers = { true };
    window.controller.files().save();
    // Each U+FFFD is written as EF BF BD, so the size is 1 + 3 + 1 + 3 + 1 = 9.
    EXPECT_EQ(fileText(path), std::string("\x00\xEF\xBF\xBD\x10\xEF\xBF\xBDx", 9));
    EXPECT_FALSE(window.tab().isDirty());
    // Once saved, the replacement characters are the file's own.
    window.controller.setEditorText(window.tab().editor() + u"y"_s);
    window.controller.files().save();
    // Still two prompts, the cancelled one and the confirmed one: the third save did not ask.
    EXPECT_EQ(window.prompter.prompts.size(), 2u);
    EXPECT_EQ(fileText(path), std::string("\x00\xEF\xBF\xBD\x10\xEF\xBF\xBDxy", 10));
}

TEST(HexCommands, TransformsAndTextCommandsWaitOutsideTheHexView)
{
    InvocationPayload payload = payloadWith(u"b\na"_s);
    Window window(payload);
    window.controller.appear();
    // A transform is chosen first, so that the hex view is what makes canApplyTransform() turn
    // false below.
    window.controller.transforms().setSelectedTransformId(u"lines.sortUnique"_s);
    EXPECT_TRUE(window.controller.transforms().canApplyTransform());
    window.controller.hex().setHexView(true);
    EXPECT_FALSE(window.controller.transforms().canApplyTransform());
    // Called despite the refusal: the command itself must hold back, or the text would become
    // sorted.
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), u"b\na"_s);
    window.controller.hex().setHexView(false);
    EXPECT_EQ(window.tab().editor(), u"b\na"_s);
    EXPECT_FALSE(window.tab().isDirty());

    // Byte edits do nothing outside the hex view, and a refused edit says why.
    window.controller.hex().editByte(u"0"_s, u"41"_s);
    window.controller.hex().insertByteAtSelection();
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_FALSE(window.tab().isDirty());
    window.controller.hex().setHexView(true);
    // Turning on a view that is already on must be harmless and leave the empty selection in
    // place.
    window.controller.hex().setHexView(true);
    EXPECT_EQ(window.tab().binarySelection(), (IndexRange {}));
    // The content has three bytes, at offsets 0 to 2, so 3 is one past the end and is refused.
    window.controller.hex().editByte(u"3"_s, u"41"_s);
    EXPECT_EQ(window.tab().lastError(), u"Edit Byte: invalid offset or value."_s);
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf("b\na"));
    // The selection is still empty at the start, so the byte at the caret goes: b is removed and
    // the line break comes first.
    window.controller.hex().deleteByteAtSelection();
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf("\na"));
    EXPECT_TRUE(window.tab().isDirty());
}

TEST(HexCommands, ManyMegabytesAreReadAsTextOnAWorkerAndShowOnlyWhileTheBytesAreTheSame)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "big.bin";
    // Exactly the threshold size, which checks that the limit itself already goes to the worker.
    std::string bytes(HexCommands::readInBackgroundFrom, '\0');
    bytes[1] = '\xFF';
    QuorvaneTesting::writeFile(path, bytes);
    InvocationPayload payload = fileLaunch(path, {}, DecodedTextEncoding::utf8, bytes);
    payload.sourceTextRawBytes = std::nullopt;
    payload.sourceBytes = QuorvaneTesting::bytesOf(bytes);
    Window window(payload);
    QuorvaneFakes::HeldRunner runner;
    // The runner is set before appear(), and holds the work until finishAll() so that the test can
    // act in between.
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.appear();
    runner.finishAll();
    ASSERT_TRUE(window.tab().hexViewEnabled());

    // The hex view stays until the worker has read the bytes.
    window.controller.hex().setHexView(false);
    EXPECT_TRUE(window.tab().hexViewEnabled());
    ASSERT_EQ(runner.held.size(), 1u);
    runner.finishAll();
    EXPECT_FALSE(window.tab().hexViewEnabled());
    // The sizes match because each zero byte decodes to one character and the lone FF to one
    // replacement character.
    EXPECT_EQ(window.tab().editor().size(), static_cast<qsizetype>(bytes.size()));
    EXPECT_EQ(window.tab().editor()[1], QChar(0xFFFD));
    EXPECT_EQ(window.tab().lastError(), u"1 bytes could not be read as UTF-8 and show as U+FFFD."_s);

    // A byte edited while they are read: the reading of the bytes before it does not show.
    window.controller.hex().setHexView(true);
    window.controller.hex().editByte(u"0"_s, u"41"_s);
    window.controller.hex().setHexView(false);
    // This edit lands while the worker's reading is pending, so the result delivered next belongs
    // to older bytes and must be dropped.
    window.controller.hex().editByte(u"2"_s, u"42"_s);
    runner.finishAll();
    EXPECT_TRUE(window.tab().hexViewEnabled());
    // The dropped reading is not repeated by itself; leaving the hex view has to be asked for
    // again.
    window.controller.hex().setHexView(false);
    runner.finishAll();
    ASSERT_FALSE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().editor().first(3), QString::fromUtf16(u"A\uFFFDB", 3));
    EXPECT_TRUE(window.tab().isDirty());
}
