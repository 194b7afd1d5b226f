#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The content security policy of the pages the app makes itself (Markdown, diagrams, SVG, trees,
// Help, exports and prints): whatever markup a file smuggles into one, no script runs in it but
// the page's own, named by hash.
namespace Quorvane::PageSecurity {

// The source expression that lets exactly this inline script run: the SHA-256 of the element's text
// as the engine reads it (UTF-8, line breaks as line feeds).
QString scriptHash(QStringView scriptText);

// The policy as a meta element for the head, before any script: scripts only from `scriptSources`
// (none when empty), so no inline event handler and no script address; no plugin, no frame and no
// base address either.
QString policyElement(const QStringList& scriptSources);

// An HTML document of a file's own whose scripts must not run (HTML by its content alone): the
// same text with a policy that lets no script run, placed before its first element (after a
// leading document type, so the page keeps its rendering mode). The type leads only where the HTML
// parser meets it first, after nothing but a byte order mark, its blanks and comments as it ends
// them. Nothing else changes. A second wall: the page is also loaded with its scripts off.
QString withoutScripts(const QString& html);

} // namespace Quorvane::PageSecurity
