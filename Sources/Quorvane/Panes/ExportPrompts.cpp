/*
 * Asks for a PDF width in a modal dialog and hands back the field's text, or nothing when the
 * dialog is not accepted. The text is neither converted nor clamped here, so the range in the hint
 * is left for the caller to apply.
 */
#include "Quorvane/Panes/ExportPrompts.h"

#include "Quorvane/Panes/AccessoryAlert.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane::ExportPrompts {

std::optional<QString> requestPagelessPDFWidth(QWidget* parent, const QString& initialWidth)
{
    auto* accessory = new QWidget;
    accessory->setObjectName(u"pagelessPDFWidthAccessory"_s);
    accessory->setFixedSize(340, 48);
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A line edit, not a spin box: a spin box turns a typed 300 back into its old value, where
    // Continue is to lift it to 600.
    auto* field = new QLineEdit(initialWidth, accessory);
    field->setObjectName(u"pagelessPDFWidthField"_s);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(72);
    // Limits typing to at most six digits, not to the range: 300 and 999999 both pass, and so does
    // an empty field. A validator does not filter text set by code, so initialWidth appears as
    // given.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), field));
    row->addWidget(new QLabel(u"PDF width:"_s, accessory));
    row->addWidget(field);
    row->addWidget(new QLabel(u"px"_s, accessory));
    stack->addLayout(row);
    auto* hint = new QLabel(u"Range: 600-4000 px. Default: 1200 px."_s, accessory);
    hint->setObjectName(u"pagelessPDFWidthHint"_s);
    hint->setForegroundRole(QPalette::PlaceholderText);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    hint->setWordWrap(false);
    stack->addWidget(hint);
    const std::unique_ptr<QDialog> alert = makeAccessoryAlert(parent, u"Export Pageless PDF"_s,
        u"Set the continuous PDF width. Wider values leave more room for Mermaid diagrams; height is "
        u"measured from "
        u"the rendered content."_s,
        accessory, u"Continue"_s, u"Cancel"_s);
    field->setFocus();
    // With the whole width selected, the first typed digit replaces it instead of adding to it.
    field->selectAll();
    if (alert->exec() != QDialog::Accepted)
        return std::nullopt;
    // The alert lives until the function returns, so the field can still be read after exec() has
    // closed the dialog. An accepted empty field gives an empty string, distinct from the nullopt
    // of a cancel.
    return field->text();
}

} // namespace Quorvane::ExportPrompts
