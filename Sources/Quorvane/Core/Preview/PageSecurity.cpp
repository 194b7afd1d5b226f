#include "Quorvane/Core/Preview/PageSecurity.h"

#include <QCryptographicHash>

#include <optional>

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

namespace {

// The blanks the HTML parser skips before a document type: no other white space.
bool isHTMLBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// Where the comment or other markup that keeps the parser before the document type, starting at
// `index`, ends as the parser reads it; none when none starts there, or it runs to the end.
std::optional<qsizetype> endOfLeadingMarkup(QStringView html, qsizetype index)
{
    const QStringView rest = html.sliced(index);
    if (rest.startsWith(u"<!--")) {
        // "<!-->" and "<!--->" are whole comments; a comment ends at "-->" or "--!>".
        if (rest.sliced(4).startsWith(u'>'))
            return index + 5;
        if (rest.sliced(4).startsWith(u"->"))
            return index + 6;
        const qsizetype closed = html.indexOf(u"-->", index + 4);
        const qsizetype bang = html.indexOf(u"--!>", index + 4);
        if (closed < 0 && bang < 0)
            return std::nullopt;
        if (bang >= 0 && (closed < 0 || bang < closed))
            return bang + 4;
        return closed + 3;
    }
    // A processing instruction, a declaration that is no document type, or an end tag that is no
    // tag: each a comment to the next ">".
    const bool bogus = rest.startsWith(u"<?")
        || (rest.startsWith(u"<!") && !rest.startsWith(u"<!doctype", Qt::CaseInsensitive))
        || (rest.startsWith(u"</") && rest.size() > 2
            && !((rest[2] >= u'a' && rest[2] <= u'z') || (rest[2] >= u'A' && rest[2] <= u'Z')));
    if (!bogus)
        return std::nullopt;
    const qsizetype end = html.indexOf(u'>', index + 2);
    return end < 0 ? std::nullopt : std::optional<qsizetype>(end + 1);
}

} // namespace

QString withoutScripts(const QString& html)
{
    const QString policy = u"<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"_s;
    // Only a leading byte order mark, the parser's blanks and comments may stand before a
    // document type; anything else puts it, and the policy after it, into the body.
    qsizetype index = html.startsWith(QChar(0xFEFF)) ? 1 : 0;
    while (index < html.size()) {
        if (isHTMLBlank(html[index])) {
            ++index;
        } else if (const std::optional<qsizetype> end = endOfLeadingMarkup(html, index)) {
            index = *end;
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
