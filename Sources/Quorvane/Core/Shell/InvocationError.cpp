/*
 * Builds the errors that end a launch, one factory for each case. A factory composes the full
 * sentence for the user first, then fills in just the parts that its case has, such as the flag or
 * the path; the other parts stay empty strings. Callers can therefore print the description as it
 * is, or branch on kind() and read the parts.
 */
#include "Quorvane/Core/Shell/InvocationError.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

// The base class is initialized first, so it takes its copy of the text before the parameter is
// moved into description_.
InvocationError::InvocationError(Case kind, QString description)
    : std::runtime_error(description.toStdString())
    , case_(kind)
    , description_(std::move(description))
{
}

InvocationError InvocationError::missingValue(const QString& flag)
{
    InvocationError error(Case::missingValue, u"Missing value for "_s + flag);
    error.flag_ = flag;
    return error;
}

InvocationError InvocationError::unknownFlag(const QString& flag)
{
    InvocationError error(Case::unknownFlag, u"Unknown flag: "_s + flag);
    error.flag_ = flag;
    return error;
}

InvocationError InvocationError::invalidValue(const QString& flag, const QString& value)
{
    InvocationError error(Case::invalidValue, u"Invalid value for "_s + flag + u": "_s + value);
    error.flag_ = flag;
    error.value_ = value;
    return error;
}

InvocationError InvocationError::invalidPayload(const QString& reason)
{
    InvocationError error(Case::invalidPayload, u"Invalid JSON payload: "_s + reason);
    error.reason_ = reason;
    return error;
}

InvocationError InvocationError::fileNotFound(const QString& flag, const QString& path)
{
    InvocationError error(Case::fileNotFound, u"No such file: "_s + path + u" (from "_s + flag + u")"_s);
    error.flag_ = flag;
    error.path_ = path;
    return error;
}

InvocationError InvocationError::pathIsDirectory(const QString& flag, const QString& path)
{
    InvocationError error(Case::pathIsDirectory,
        u"Expected a file path, but got a directory: "_s + path + u" (from "_s + flag + u")"_s);
    error.flag_ = flag;
    error.path_ = path;
    return error;
}

InvocationError InvocationError::unreadableFile(
    const QString& flag, const QString& path, const QString& reason)
{
    // The reason ends the sentence unaltered, so its wording and punctuation reach the user as the
    // caller gave them.
    InvocationError error(
        Case::unreadableFile, u"Cannot read file: "_s + path + u" (from "_s + flag + u"). "_s + reason);
    error.flag_ = flag;
    error.path_ = path;
    error.reason_ = reason;
    return error;
}

// Asking for help travels as an error so that it can leave the option walk at once; kind() tells
// it from a real failure.
InvocationError InvocationError::helpRequested()
{
    return { Case::helpRequested, u"Help requested"_s };
}

InvocationError InvocationError::conflictingStdinFlags()
{
    return { Case::conflictingStdinFlags,
        u"--input-stdin and --payload-stdin cannot be combined: standard input can be read only once"_s };
}

} // namespace Quorvane
