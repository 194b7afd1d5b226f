/*
 * Finds which of the two aliases the shell start-up file lacks and appends a block that defines
 * them. The status and the installation both start from a fresh read of the file, so nothing is
 * cached between calls and a second installation finds the lines of the first. A missing file is
 * built under a temporary name and linked into place; an existing one is only appended to.
 * Low-level failures travel up as an optional WriteFailure, where none means success, and end in
 * the message that install() returns.
 */
#include "Quorvane/Core/Shell/ShellAliasInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// A failure of the write, with the text the user sees after "Could not update …: ".
struct WriteFailure {
    QString description;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes every byte or reports the first error.
std::optional<WriteFailure> writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype written = 0;
    // write() may accept fewer bytes than asked: of 100 bytes a first call may take 60, and the
    // next then starts at offset 60 and asks for 40.
    while (written < bytes.size()) {
        const ssize_t count = ::write(
            descriptor, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return WriteFailure { systemError(errno) };
        }
        written += count;
    }
    // A successful write() may leave the data only in the kernel's cache; fsync brings out disk
    // errors while they can still be reported.
    if (::fsync(descriptor) != 0)
        return WriteFailure { systemError(errno) };
    return std::nullopt;
}

// Closes the descriptor whether or not the write failed. The earlier failure wins, since it is
// nearer the cause; an error from close() counts only when there was none.
std::optional<WriteFailure> closeChecked(int descriptor, std::optional<WriteFailure> failure)
{
    if (::close(descriptor) != 0 && !failure)
        return WriteFailure { systemError(errno) };
    return failure;
}

// O_APPEND: a concurrent append by another program lands after ours instead of under it.
std::optional<WriteFailure> appendTo(const QByteArray& path, const QByteArray& bytes)
{
    const int descriptor = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
        return WriteFailure { systemError(errno) };
    return closeChecked(descriptor, writeAll(descriptor, bytes));
}

// A new file appears complete or not at all, and never replaces one made meanwhile.
std::optional<WriteFailure> createAtomically(const QByteArray& path, const QByteArray& bytes)
{
    // The temporary file sits beside the target because link() cannot cross file systems. mkostemp
    // fills in the X characters in this buffer and gives the file mode 0600, hence the mode change
    // below.
    QByteArray temporary = path + ".quorvane-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return WriteFailure { systemError(errno) };
    ::fchmod(descriptor, 0644);
    std::optional<WriteFailure> failure = closeChecked(descriptor, writeAll(descriptor, bytes));
    // link() fails when the target name exists, where rename() would replace that file. After
    // success the data has two names, so removing the temporary one leaves the target whole.
    if (!failure && ::link(temporary.constData(), path.constData()) != 0)
        failure = WriteFailure { systemError(errno) };
    ::unlink(temporary.constData());
    return failure;
}

// A start-up file larger than this is not read: it defines no alias as far as the status goes.
constexpr qint64 maximumStartupFileSize = 64 * 1024 * 1024;

bool isLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringView trimmedBlanks(QStringView line)
{
    while (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t'))
        line = line.mid(1);
    while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
        line.chop(1);
    return line;
}

} // namespace

const QStringList ShellAliasInstaller::aliasNames { u"quorvane"_s, u"qv"_s };

ShellAliasInstaller::Environment ShellAliasInstaller::Environment::current()
{
    Environment environment;
    environment.home = QDir::homePath();
    environment.loginShell = qEnvironmentVariable("SHELL");
    // An unset and an empty SHELL read the same here, and both fall back to the user database.
    if (environment.loginShell.isEmpty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell)
            environment.loginShell = QString::fromLocal8Bit(entry->pw_shell);
    }
    environment.executableCandidates = { u"/usr/local/bin/quorvane"_s, u"/usr/bin/quorvane"_s };
    if (const QString running = QCoreApplication::applicationFilePath(); !running.isEmpty())
        environment.executableCandidates.append(running);
    environment.today = QDate::currentDate();
    return environment;
}

QString ShellAliasInstaller::startupFileDisplayName() const
{
    // Only the last path component counts: /bin/bash and /usr/local/bin/bash both give ~/.bashrc,
    // while any other shell, or an empty value, gives ~/.zshrc.
    return QFileInfo(environment_.loginShell).fileName() == u"bash" ? u"~/.bashrc"_s : u"~/.zshrc"_s;
}

QString ShellAliasInstaller::startupFilePath() const
{
    return environment_.home + u'/' + startupFileDisplayName().mid(2);
}

std::set<QString> ShellAliasInstaller::existingAliases() const
{
    // Only a regular file is read: a link to a device such as /dev/zero would never end.
    const QFileInfo info(startupFilePath());
    if (!info.isFile() || info.size() > maximumStartupFileSize)
        return {};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Stateless makes a sequence cut off at the end of the file an error instead of input held
    // back for a next call. Any malformed UTF-8 then gives the empty set, as a missing file does.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return {};
    std::set<QString> present;
    qsizetype start = 0;
    // The index runs one past the last character, so that the end of the text closes a line too:
    // in "a\nb" index 1 yields "a" and index 3 yields "b", though no line break follows it.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !isLineBreak(text[index]))
            continue;
        const QStringView line = trimmedBlanks(QStringView(text).mid(start, index - start));
        for (const QString& name : aliasNames) {
            // The "=" belongs to the match, so "alias qvx=" does not count as qv; a commented-out
            // "# alias qv=" fails at its first character.
            if (line.startsWith(QString(u"alias "_s + name + u'=')))
                present.insert(name);
        }
        start = index + 1;
    }
    return present;
}

QString ShellAliasInstaller::currentStatus() const
{
    const std::set<QString> present = existingAliases();
    const QString file = startupFileDisplayName();
    if (present.empty())
        return u"Adds quorvane and qv to %1."_s.arg(file);
    if (present.size() == static_cast<std::size_t>(aliasNames.size()))
        return u"quorvane and qv are already present in %1."_s.arg(file);
    QStringList missing;
    for (const QString& name : aliasNames) {
        if (!present.contains(name))
            missing.append(name);
    }
    return u"Missing from %1: %2."_s.arg(file, missing.join(u", "_s));
}

std::optional<QString> ShellAliasInstaller::quorvaneExecutablePath() const
{
    for (const QString& candidate : environment_.executableCandidates) {
        const QFileInfo info(candidate);
        // Directories usually carry the execute permission as well, so isExecutable() alone would
        // let one through.
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return std::nullopt;
}

QString ShellAliasInstaller::aliasBlock(
    const QStringList& names, const QString& executable, const QDate& date)
{
    QString quoted = executable;
    // A single quote cannot be escaped inside single quotes: each one closes the string, adds an
    // escaped quote and opens the string again, so it's is written as 'it'\''s'.
    quoted.replace(u"'"_s, u"'\\''"_s);
    // The empty first item puts a line feed before the block, so it starts on its own line even
    // when the file's last line has none. With both names there are five items and so four line
    // feeds, the last one ending the final alias.
    QStringList lines { QString(), u"# Quorvane CLI aliases (added %1)"_s.arg(date.toString(Qt::ISODate)) };
    for (const QString& name : names)
        lines.append(u"alias "_s + name + u"='"_s + quoted + u'\'');
    lines.append(QString());
    return lines.join(u'\n');
}

QString ShellAliasInstaller::install() const
{
    const QString file = startupFileDisplayName();
    // Both markers are filled in one pass, so a percent sign in the description is not taken for a
    // marker.
    const auto failed
        = [&file](const QString& description) { return u"Could not update %1: %2"_s.arg(file, description); };
    const std::optional<QString> executable = quorvaneExecutablePath();
    if (!executable)
        return failed(
            u"Quorvane executable was not found in /usr/local/bin, /usr/bin or the running program."_s);
    const std::set<QString> present = existingAliases();
    QStringList missing;
    for (const QString& name : aliasNames) {
        if (!present.contains(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return u"quorvane and qv are already present in %1."_s.arg(file);

    const QByteArray bytes = aliasBlock(missing, *executable, environment_.today).toUtf8();
    const QByteArray path = QFile::encodeName(startupFilePath());
    std::optional<WriteFailure> failure;
    struct stat entry { };
    // lstat looks at the link itself. With stat, a dangling link would report ENOENT and be taken
    // for a missing file; here only a name that does not exist leads to creation, and other
    // errors, such as a denied search permission, are reported.
    if (::lstat(path.constData(), &entry) != 0) {
        failure = errno == ENOENT ? createAtomically(path, bytes) : WriteFailure { systemError(errno) };
    } else if (S_ISLNK(entry.st_mode)) {
        // A managed dotfile stays a link: append through it, and never replace a dangling one.
        struct stat target { };
        if (::stat(path.constData(), &target) != 0) {
            const QString destination = QFileInfo(QFile::decodeName(path)).symLinkTarget();
            failure = WriteFailure { u"%1 is a symbolic link to %2, which cannot be reached (%3)"_s.arg(
                file, destination, systemError(errno)) };
        } else {
            failure = appendTo(path, bytes);
        }
    } else {
        failure = appendTo(path, bytes);
    }
    if (failure)
        return failed(failure->description);
    return u"Added %1 to %2. Open a new terminal or run source %2."_s.arg(missing.join(u" and "_s), file);
}

} // namespace Quorvane
