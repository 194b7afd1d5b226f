#include "Quorvane/Core/Document/FileWriting.h"

#include "Platform/FileSystem.h"

#include <cstdint>
#include <span>

namespace Quorvane {

std::optional<QString> writeLocalFile(const QString& path, QByteArrayView bytes)
{
    try {
        Platform::writeFileAtomically(path.toStdString(),
                                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                static_cast<std::size_t>(bytes.size())),
                                      Platform::MissingFolders::fail);
        return std::nullopt;
    } catch (const Platform::FileError& error) {
        return QString::fromStdString(error.reason());
    }
}

} // namespace Quorvane
