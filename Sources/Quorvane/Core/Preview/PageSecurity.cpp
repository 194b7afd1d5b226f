#include "Quorvane/Core/Preview/PageSecurity.h"

#include <QCryptographicHash>

namespace Quorvane::PageSecurity {

using namespace Qt::StringLiterals;

QString scriptHash(QStringView scriptText)
{
    // The HTML parser hands a script its text with carriage returns turned into line feeds and
    // null characters into replacement characters.
    QString text = scriptText.toString();
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return u"'sha256-"_s + QString::fromLatin1(digest.toBase64()) + u'\'';
}

QString policyElement(const QStringList& scriptSources)
{
    const QString scripts = scriptSources.isEmpty() ? u"'none'"_s : scriptSources.join(u' ');
    return u"<meta http-equiv=\"Content-Security-Policy\" content=\"script-src "_s + scripts
        + u"; object-src 'none'; frame-src 'none'; base-uri 'none'\">"_s;
}

QString withoutScripts(const QString& html)
{
    const QString policy = u"<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"_s;
    // Only a byte order mark, blanks and comments may stand before a document type.
    qsizetype index = 0;
    while (index < html.size()) {
        if (html[index].isSpace() || html[index] == QChar(0xFEFF)) {
            ++index;
        } else if (QStringView(html).sliced(index).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->"_s, index + 4);
            if (end < 0)
                break;
            index = end + 3;
        } else {
            break;
        }
    }
    if (QStringView(html).sliced(index).startsWith(u"<!doctype", Qt::CaseInsensitive)) {
        if (const qsizetype end = html.indexOf(u'>', index); end >= 0)
            return QString(html).insert(end + 1, policy);
    }
    return policy + html;
}

} // namespace Quorvane::PageSecurity
