#include "TessarinLimitBox.h"

#include "MessageBox.h"
#include "TessarinTexts.h"

namespace {

template <typename TBox>
TBox* NewTessarinLimitBoxOf(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                            std::function<QString()> Caption)
{
    auto* box = new TBox(Parent);
    if (Name)
        box->setObjectName(QString::fromLatin1(Name));
    // The texts follow the language the window is shown in; Tessarin's windows are made anew
    // after a switch, so the language at the making holds.
    box->SetLimitTexts({Tx(170), Tx(171)});
    QObject::connect(box, &TBox::limitExceeded, box,
                     [box, field = std::move(Field), caption = std::move(Caption)](const QString& message) {
                         const QString name = field ? field(*box) : QString();
                         MessageBox::Warning(caption(), name.isEmpty() ? message : name + QStringLiteral(": ") + message);
                     });
    return box;
}

} // namespace

TLimitSpinBox* NewTessarinLimitBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                   std::function<QString()> Caption)
{
    return NewTessarinLimitBoxOf<TLimitSpinBox>(Parent, Name, std::move(Field), std::move(Caption));
}

TLimitDoubleSpinBox* NewTessarinLimitDoubleBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                               std::function<QString()> Caption)
{
    return NewTessarinLimitBoxOf<TLimitDoubleSpinBox>(Parent, Name, std::move(Field), std::move(Caption));
}
