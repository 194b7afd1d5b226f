#pragma once

// What the tests of saving and of saves cut off by a crash share: texts, a file system of a set
// size, and a child process killed part way through a save.

#include "Quorvane/Core/Document/FileWriting.h"

#include "FolderConditions.h"
#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/SaveJournal.h"
#include "Quorvane/Core/Window/InterruptedSaves.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace QuorvaneTesting {

using namespace Quorvane;
using namespace Qt::StringLiterals;

inline std::string lines(int count, char letter)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.append(40, letter);
        text.append(" line ");
        text.append(std::to_string(i));
        text.push_back('\n');
    }
    return text;
}

inline QByteArrayView view(const std::string& text)
{
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

inline std::size_t entriesIn(const std::filesystem::path& folder)
{
    std::error_code error;
    return static_cast<std::size_t>(std::distance(
        std::filesystem::directory_iterator(folder, error), std::filesystem::directory_iterator {}));
}

// A writer that writes `limit` bytes in all and then fails with `error`.
inline std::function<long(int, const std::uint8_t*, std::size_t, std::int64_t)> failingAfter(
    std::size_t limit, int error)
{
    auto written = std::make_shared<std::size_t>(0);
    return [=](int descriptor, const std::uint8_t* data, std::size_t size, std::int64_t offset) -> long {
        if (*written >= limit) {
            errno = error;
            return -1;
        }
        const std::size_t count = std::min(size, limit - *written);
        const long done = static_cast<long>(::pwrite(descriptor, data, count, offset));
        if (done > 0)
            *written += static_cast<std::size_t>(done);
        return done;
    };
}

// A file system mounted on a new folder while it lives; empty() when this machine does not allow
// it (not root, no loop devices).
class Mount {
public:
    // `type` "ext2" makes an image of `kilobytes` and mounts it through a loop device; "tmpfs"
    // mounts a tmpfs of that size.
    Mount(const std::filesystem::path& under, const std::string& type, int kilobytes)
        : point_(under / (type + "-mount"))
    {
        std::filesystem::create_directories(point_);
        if (type == "tmpfs") {
            const std::string size = "size=" + std::to_string(kilobytes) + "k";
            mounted_ = ::mount("tmpfs", point_.c_str(), "tmpfs", 0, size.c_str()) == 0;
            return;
        }
        const std::filesystem::path image = under / (type + ".img");
        const std::string make = "truncate -s " + std::to_string(kilobytes) + "K '" + image.string()
            + "' && mke2fs -q -F -m 0 -t ext2 '" + image.string() + "' >/dev/null 2>&1 && mount -o loop '"
            + image.string() + "' '" + point_.string() + "' >/dev/null 2>&1";
        mounted_ = ::geteuid() == 0 && std::system(make.c_str()) == 0;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(point_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& point() const { return point_; }

private:
    std::filesystem::path point_;
    bool mounted_ = false;
};

// Fills the file system holding `folder` until about `room` bytes are left.
inline void fillLeaving(const std::filesystem::path& folder, std::int64_t room)
{
    const std::filesystem::space_info space = std::filesystem::space(folder);
    const std::int64_t filler = static_cast<std::int64_t>(space.available) - room;
    if (filler > 0)
        QuorvaneTesting::writeFile(folder / "filler", std::string(static_cast<std::size_t>(filler), 'f'));
}

class FileWritingTest : public QuorvaneTesting::StoredWindowTest {
protected:
    // Where the window's own saves keep their records: in the test's home.
    SaveJournal journal_ { SaveJournal::defaultFolder() };

    // Writes `old` to `file` with a second hard link "other name" beside it, then `text` over it in
    // a child process that dies half way through, as by kill -9.
    void crashWhileSaving(const std::filesystem::path& file, const std::string& old, const std::string& text)
    {
        QuorvaneTesting::writeFile(file, old);
        std::filesystem::remove(file.parent_path() / "other name");
        std::filesystem::create_hard_link(file, file.parent_path() / "other name");
        crashWhileWriting(file, text, text.size() / 2);
        const std::string torn = Platform::readFileText(file);
        ASSERT_EQ(torn.substr(0, text.size() / 2), text.substr(0, text.size() / 2));
        ASSERT_EQ(torn.substr(text.size() / 2), old.substr(text.size() / 2));
    }

    // Saves `text` over the hard-linked `file` in a child process that dies after its first
    // `written` bytes went into the file.
    void crashWhileWriting(const std::filesystem::path& file, const std::string& text, std::size_t written)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            Platform::WriteOptions options;
            options.writeAt
                = [&](int descriptor, const std::uint8_t* data, std::size_t, std::int64_t offset) -> long {
                if (written > 0 && ::pwrite(descriptor, data, written, offset) < 0)
                    std::_Exit(2);
                std::_Exit(9);
            };
            writeLocalFile(pathText(file), view(text), journal_, options);
            std::_Exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    }
};

// What offering the cut-off saves of the test's home did: the questions and the closing line.
struct Offered {
    std::vector<QuorvaneFakes::Prompt> prompts;
    std::optional<QString> message;
};

inline Offered offer(const SaveJournal& journal, bool restore, std::function<void()> whileAsked = {})
{
    QuorvaneTesting::CancellingPrompter prompter;
    prompter.answer = restore;
    if (whileAsked)
        prompter.whileAsked = [whileAsked](const QuorvaneFakes::Prompt&) { whileAsked(); };
    std::optional<QString> message = offerInterruptedSaves(journal, prompter);
    return { prompter.prompts, message };
}

inline QString keptIn(const Platform::InPlaceWrite& write)
{
    return u"Its new text is kept in "_s + pathText(write.newContent) + u". The file as it was is kept in "_s
        + pathText(write.original) + u"."_s;
}

} // namespace QuorvaneTesting
