#include "Quorvane/Core/Window/InterruptedSaves.h"

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/SaveJournal.h"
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

// What the file holds now, as last looked at.
QString stands(const Interrupted& save)
{
    using Change = Interrupted::Change;
    const QString name = QString::fromStdString(save.write.file.filename().string());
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
    case Change::missing:
        return shown(save.write.file) + u" is gone."_s;
    case Change::savedSince:
        return name + u" was saved again since."_s;
    case Change::copyMissing:
        return u"A copy the save kept is gone, so "_s + name + u" cannot be checked."_s;
    case Change::unrecorded:
        return u"The save was recorded by an earlier version, which did not note which file "_s + name
            + u" was, so it cannot be checked."_s;
    case Change::unreadable:
        return name + u" could not be opened: "_s + QString::fromStdString(save.reason) + u"."_s;
    case Change::none:
        break;
    }
    return {};
}

// Where the two versions are, as far as they are there.
QString kept(const Interrupted& save)
{
    std::error_code error;
    QStringList where;
    if (std::filesystem::is_regular_file(save.write.newContent, error))
        where.push_back(u"Its new text is kept in "_s + shown(save.write.newContent) + u"."_s);
    if (std::filesystem::is_regular_file(save.write.original, error))
        where.push_back(u"The file as it was is kept in "_s + shown(save.write.original) + u"."_s);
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
    QStringList messages;
    // Each record is held from here until it is answered: no other window asks about it.
    std::vector<Interrupted> saves = journal.interrupted();
    for (Interrupted& save : saves) {
        // Looked at again after an earlier question: its answer, or anyone meanwhile, may have
        // written this file.
        if (&save != &saves.front())
            SaveJournal::examine(save);
        if (save.state == State::completed) {
            SaveJournal::dismiss(save, true);
            continue;
        }
        const QString name = QString::fromStdString(save.write.file.filename().string());
        const QString cutOff = u"Saving "_s + name + u" was cut off."_s;
        const QString ended = u"Quorvane ended while it saved "_s + shown(save.write.file) + u"."_s;
        if (save.state == State::changed) {
            // Nothing may be written over what the file has become: said, and both copies kept.
            const QString said = joined({ stands(save), u"Nothing was written."_s, kept(save) });
            prompter.confirm(cutOff, ended + u" "_s + said, u"OK"_s, QString());
            SaveJournal::dismiss(save, false);
            messages.push_back(u"Saving "_s + name + u" was cut off: "_s + said);
            continue;
        }
        const QString where = kept(save);
        if (!prompter.confirm(cutOff,
                joined({ ended, stands(save), where }) + u"\n\nWrite the complete new text into "_s + name
                    + u"?"_s,
                u"Restore"_s, u"Keep Copies"_s)) {
            SaveJournal::dismiss(save, false);
            messages.push_back(u"Saving "_s + name + u" was cut off: "_s + joined({ stands(save), where }));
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
                    kept(save) }));
            continue;
        }
        // Changed while the question was up: checked as it was to be written, and left alone.
        SaveJournal::dismiss(save, false);
        messages.push_back(joined(
            { name + u" was not restored: "_s + stands(save), u"Nothing was written."_s, kept(save) }));
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(u' ');
}

} // namespace Quorvane
