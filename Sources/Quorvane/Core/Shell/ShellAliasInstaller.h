#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace Quorvane {

// Adds the `quorvane` and `qv` aliases to the user's shell start-up file, once. It never rewrites
// or removes a line of that file: it only appends a dated block with the missing aliases.
class ShellAliasInstaller {
public:
    // What the installer reads of the process and the system.
    struct Environment {
        QString home; // the user's home folder
        QString loginShell; // $SHELL, else the passwd entry's shell
        QStringList executableCandidates; // in order of preference
        QDate today;

        // The running process's: /usr/local/bin/quorvane, /usr/bin/quorvane, then the running executable.
        static Environment current();
    };

    static const QStringList aliasNames; // "quorvane", "qv"

    explicit ShellAliasInstaller(Environment environment)
        : environment_(std::move(environment))
    {
    }

    // "~/.bashrc" for a bash login shell, else "~/.zshrc": the one file read and written.
    QString startupFileDisplayName() const;
    QString startupFilePath() const;

    // The status line: none present, both present, or which are missing.
    QString currentStatus() const;
    // Appends what is missing and answers the message; failures come back as the message too.
    QString install() const;
    // The names defined by a line "alias NAME=" (after leading and trailing blanks).
    std::set<QString> existingAliases() const;
    // The first candidate that is an executable file; none when none is.
    std::optional<QString> quorvaneExecutablePath() const;

    // Text of the block that defines `names` for `executable`; starts and ends with a line feed.
    static QString aliasBlock(const QStringList& names, const QString& executable, const QDate& date);

private:
    Environment environment_;
};

} // namespace Quorvane
