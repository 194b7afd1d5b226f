#include "Quorvane/Core/Document/FileWriting.h"

#include "Platform/FileSystem.h"

#include <cstdint>
#include <span>

namespace Quorvane {

FileWriting writeLocalFile(const QString& path, QByteArrayView bytes)
{
    const std::span data(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    try {
        return { std::nullopt,
            Platform::writeFileAtomically(path.toStdString(), data, Platform::MissingFolders::fail) };
    } catch (const Platform::FileError& error) {
        return { QString::fromStdString(error.reason()), std::nullopt };
    }
}

} // namespace Quorvane
