#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringView>

namespace TestSupport {

// Between `shortest` and `longest` units drawn from `alphabet`: inputs for comparing a scan with
// the pattern it stands for.
inline QString randomText(QRandomGenerator& random, QStringView alphabet, int shortest, int longest)
{
    QString text;
    for (int length = random.bounded(shortest, longest + 1); length > 0; --length)
        text += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
    return text;
}

} // namespace TestSupport
