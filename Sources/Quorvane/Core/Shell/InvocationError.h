#pragma once

#include <QString>

#include <stdexcept>

namespace Quorvane {

// A launch that cannot go ahead; what() is the description the entry point prints after "Error: ".
class InvocationError : public std::runtime_error {
public:
    enum class Case {
        missingValue,
        unknownFlag,
        invalidValue,
        invalidPayload,
        fileNotFound,
        pathIsDirectory,
        unreadableFile,
        helpRequested,
        // Both flags would read standard input, which can be read only once.
        conflictingStdinFlags,
    };

    // `flag` is the option as typed for the first three cases, and for the file cases one of the
    // labels "--file/-i", "--input-file" and "--payload-file".
    static InvocationError missingValue(const QString& flag);
    static InvocationError unknownFlag(const QString& flag);
    static InvocationError invalidValue(const QString& flag, const QString& value);
    static InvocationError invalidPayload(const QString& reason);
    static InvocationError fileNotFound(const QString& flag, const QString& path);
    static InvocationError pathIsDirectory(const QString& flag, const QString& path);
    static InvocationError unreadableFile(const QString& flag, const QString& path, const QString& reason);
    static InvocationError helpRequested();
    static InvocationError conflictingStdinFlags();

    Case kind() const noexcept { return case_; }
    const QString& description() const noexcept { return description_; }
    const QString& flag() const noexcept { return flag_; }
    const QString& value() const noexcept { return value_; }
    const QString& path() const noexcept { return path_; }
    const QString& reason() const noexcept { return reason_; }

private:
    InvocationError(Case kind, QString description);

    Case case_;
    QString description_;
    QString flag_;
    QString value_;
    QString path_;
    QString reason_;
};

} // namespace Quorvane
