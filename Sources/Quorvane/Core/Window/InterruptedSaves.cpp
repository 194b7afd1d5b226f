#include "Quorvane/Core/Window/InterruptedSaves.h"

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/SaveJournal.h"
#include "Quorvane/Core/Document/SaveRecord.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <QStringList>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using Interrupted = SaveJournal::Interrupted;

QString shown(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

QString nameOf(const Interrupted& save)
{
    return QString::fromStdString(save.write.file.filename().string());
}

// What the file holds now, as last looked at.
QString stands(const Interrupted& save)
{
    using Change = Interrupted::Change;
    const QString name = nameOf(save);
    switch (save.state) {
    case Interrupted::State::completed:
        return name + u" holds the new text."_s;
    case Interrupted::State::untouched:
        return name + u" is as it was."_s;
    case Interrupted::State::torn:
        return name + u" holds part of the new text and part of the old."_s;
    case Interrupted::State::changed:
        break;
    }
    switch (save.change) {
    case Change::rewritten:
        return name + u" was changed since: it holds neither the new text nor the old."_s;
    case Change::replaced:
        return shown(save.write.file) + u" is another file now."_s;
    case Change::link:
        return shown(save.write.file) + u" is a link to "_s + shown(save.linkTarget) + u" now."_s;
    case Change::reachedOtherWay:
        return shown(save.write.file) + u" leads to the same file through a link now, as "_s
            + shown(save.linkTarget) + u", so it is not written that way."_s;
    case Change::missing:
        return shown(save.write.file) + u" is gone."_s;
    case Change::folderMissing:
        return u"The folder "_s + shown(save.write.file.parent_path())
            + u" is not there now (moved, renamed or deleted), so "_s + name + u" cannot be found."_s;
    case Change::savedSince:
        return name + u" was saved again since."_s;
    case Change::laterSave:
        return u"A later save of "_s + name + u" was cut off too, and was offered instead of this one."_s;
    case Change::copyMissing:
        return u"A copy the save kept is gone, so "_s + name + u" cannot be checked."_s;
    case Change::copyDamaged:
        return name
            + u" holds neither the new text nor the old whole, and a damaged copy cannot tell the rest."_s;
    case Change::unrecorded:
        return u"The save was recorded by an earlier version, which did not note which file "_s + name
            + u" was, so it cannot be checked."_s;
    case Change::unchecked:
        return u"The save was recorded by an earlier version, which did not note what its copies held, so they cannot be checked."_s;
    case Change::damagedRecord:
        return u"Its record, "_s + shown(save.record) + u", is damaged, so what became of "_s
            + (name.isEmpty() ? u"the file"_s : name) + u" cannot be told."_s;
    case Change::unreadable:
        return name + u" could not be opened: "_s + QString::fromStdString(save.reason) + u"."_s;
    case Change::notBegun:
    case Change::none:
        break;
    }
    return {};
}

// Which copy no longer holds what the save put there.
QString damage(const Interrupted& save)
{
    QStringList said;
    if (save.newCopyDamaged)
        said.push_back(u"The copy of its new text is damaged: it no longer holds what the save put there."_s);
    if (save.originalDamaged)
        said.push_back(
            u"The copy of the file as it was is damaged: it no longer holds what the save put there."_s);
    return said.join(u' ');
}

// Where each copy is: every one still there is named, damaged or not, and one whose folder is
// gone by the path it had, to be looked for where that folder went.
QString kept(const Interrupted& save)
{
    QStringList where;
    const auto copy = [&](const std::filesystem::path& path, bool damaged, const QString& whole,
                          const QString& broken, const QString& moved) {
        std::error_code error;
        if (path.empty())
            return;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            where.push_back((damaged ? broken : whole) + shown(path) + u"."_s);
        else if (!std::filesystem::is_directory(path.parent_path(), error))
            where.push_back(moved + shown(path) + u", in a folder that is not there now: look for "_s
                + QString::fromStdString(path.filename().string()) + u" where that folder went."_s);
    };
    copy(save.write.newContent, save.newCopyDamaged, u"Its new text is kept in "_s,
        u"The damaged copy of its new text is "_s, u"Its new text was kept in "_s);
    copy(save.write.original, save.originalDamaged, u"The file as it was is kept in "_s,
        u"The damaged copy of the file as it was is "_s, u"The file as it was was kept in "_s);
    return where.join(u' ');
}

QString joined(const QStringList& parts)
{
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.push_back(part);
    }
    return present.join(u' ');
}

} // namespace

std::optional<QString> offerInterruptedSaves(const SaveJournal& journal, WindowPrompter& prompter)
{
    using State = Interrupted::State;
    using Change = Interrupted::Change;
    QStringList messages;
    // Each record is held from here until it is answered: no other window asks about it.
    std::vector<Interrupted> saves = journal.interrupted();
    for (Interrupted& save : saves) {
        // Looked at again after an earlier question: its answer, or anyone meanwhile, may have
        // written this file.
        if (&save != &saves.front())
            SaveJournal::examine(save);
        // Cut off before it touched the file: a whole copy of the new text may hold typing the
        // session has not caught yet, so it is kept and named; a part of one is tidied away.
        const bool wholeNewTextOnly = save.change == Change::notBegun && save.newCheck
            && !save.write.newContent.empty() && checkOf(save.write.newContent) == save.newCheck;
        // Nothing to tell: the save ended after all, it was put back and its copies went, or it
        // was cut off before it touched the file and left no whole copy.
        if (save.state == State::completed || (save.change == Change::notBegun && !wholeNewTextOnly)
            || (save.state == State::untouched && save.newCopyMissing && save.originalMissing)) {
            SaveJournal::dismiss(save, true);
            continue;
        }
        const QString name = nameOf(save);
        const QString cutOff
            = name.isEmpty() ? u"A save was cut off."_s : u"Saving "_s + name + u" was cut off."_s;
        const QString ended = save.write.file.empty()
            ? u"Quorvane ended while it saved a file."_s
            : u"Quorvane ended while it saved "_s + shown(save.write.file) + u"."_s;
        const QString lead
            = name.isEmpty() ? u"A save was cut off: "_s : u"Saving "_s + name + u" was cut off: "_s;
        if (wholeNewTextOnly) {
            // The copy of the file as it was, cut off while it was made, stands for nothing.
            if (!save.write.original.empty()) {
                std::error_code ignored;
                std::filesystem::remove(save.write.original, ignored);
                save.write.original.clear();
            }
            const QString said = joined({ name + u" was not touched: it is as it was."_s, kept(save) });
            prompter.confirm(cutOff, ended + u" "_s + said, u"OK"_s, QString());
            SaveJournal::dismiss(save, false);
            messages.push_back(lead + said);
            continue;
        }
        if (!save.restorable()) {
            // Nothing may be written over what the file has become, or from a copy that is not
            // what was saved: said, and both copies kept.
            const QString said
                = joined({ stands(save), damage(save), u"Nothing was written."_s, kept(save) });
            prompter.confirm(cutOff, ended + u" "_s + said, u"OK"_s, QString());
            SaveJournal::dismiss(save, false);
            messages.push_back(lead + said);
            continue;
        }
        const QString where = kept(save);
        if (!prompter.confirm(cutOff,
                joined({ ended, stands(save), where }) + u"\n\nWrite the complete new text into "_s + name
                    + u"?"_s,
                u"Restore"_s, u"Keep Copies"_s)) {
            SaveJournal::dismiss(save, false);
            messages.push_back(lead + joined({ stands(save), where }));
            continue;
        }
        try {
            if (SaveJournal::restore(save)) {
                messages.push_back(name + u" was restored from the complete copy of its new text."_s);
                continue;
            }
        } catch (const Platform::FileError& error) {
            // The record stays, true of the file still: the next launch asks again.
            messages.push_back(joined(
                { name + u" could not be restored: "_s + QString::fromStdString(error.reason()) + u"."_s,
                    save.restoreChangedFile ? u"It was written part way: "_s + stands(save)
                                            : name + u" was left as it was."_s,
                    kept(save) }));
            continue;
        }
        // Changed while the question was up: checked as it was to be written, and left alone.
        SaveJournal::dismiss(save, false);
        messages.push_back(joined({ name + u" was not restored: "_s + stands(save), damage(save),
            u"Nothing was written."_s, kept(save) }));
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(u' ');
}

} // namespace Quorvane
