#include "Quorvane/Core/Window/InterruptedSaves.h"

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/SaveJournal.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QString shown(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

std::optional<QString> offerInterruptedSaves(const SaveJournal& journal, WindowPrompter& prompter)
{
    using State = SaveJournal::Interrupted::State;
    QStringList messages;
    for (const SaveJournal::Interrupted& save : journal.interrupted()) {
        if (save.state == State::completed) {
            SaveJournal::dismiss(save, true);
            continue;
        }
        const QString name = QString::fromStdString(save.write.file.filename().string());
        const QString stands = save.state == State::torn
            ? name + u" holds part of the new text and part of the old."_s
            : name + u" is as it was."_s;
        std::error_code error;
        const bool newKept = std::filesystem::is_regular_file(save.write.newContent, error);
        const bool originalKept = std::filesystem::is_regular_file(save.write.original, error);
        QStringList kept;
        if (newKept)
            kept.push_back(u"Its new text is kept in "_s + shown(save.write.newContent) + u"."_s);
        if (originalKept)
            kept.push_back(u"The file as it was is kept in "_s + shown(save.write.original) + u"."_s);
        const QString where = kept.join(u' ');
        if (newKept
            && prompter.confirm(u"Saving "_s + name + u" was cut off."_s,
                u"Quorvane ended while it saved "_s + shown(save.write.file) + u". "_s + stands + u" "_s
                    + where + u"\n\nWrite the complete new text into "_s + name + u"?"_s,
                u"Restore"_s, u"Keep Copies"_s)) {
            std::optional<QString> failure;
            try {
                const std::vector<std::uint8_t> bytes = Platform::readFileBytes(save.write.newContent);
                failure = writeLocalFile(shown(save.write.file),
                    QByteArrayView(
                        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                    journal)
                              .failure;
            } catch (const Platform::FileError& readError) {
                failure = QString::fromStdString(readError.reason());
            }
            if (!failure) {
                SaveJournal::dismiss(save, true);
                messages.push_back(name + u" was restored from the complete copy of its new text."_s);
                continue;
            }
            // The record stays: the next launch asks again.
            messages.push_back(name + u" could not be restored: "_s + *failure + u". "_s + where);
            continue;
        }
        SaveJournal::dismiss(save, false);
        messages.push_back((u"Saving "_s + name + u" was cut off: "_s + stands + u" "_s + where).trimmed());
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(u' ');
}

} // namespace Quorvane
