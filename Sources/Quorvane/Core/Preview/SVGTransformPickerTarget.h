#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Quorvane {

// The SVG transform prompt's template pop-up: choosing a template fills the prompt's text field.
class SVGTransformPickerTarget {
public:
    SVGTransformPickerTarget(QObject* textField, QStringList templateTexts)
        : field(textField)
        , templates(std::move(templateTexts))
    {
    }

    // The prompt's text field, written through its "text" property; the target does not keep it alive.
    QPointer<QObject> field;
    QStringList templates;

    // Fills the field with the template at `selectedIndex` when there is one, it is not empty
    // and the field still exists.
    void choose(qsizetype selectedIndex) const;
};

} // namespace Quorvane
