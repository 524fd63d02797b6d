#include "GeodraftLimitBox.h"

#include "MessageBox.h"

namespace {

template <typename TBox>
TBox* NewGeodraftLimitBoxOf(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    auto* box = new TBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->SetLimitTexts(Russian ? TLimitTexts{QStringLiteral("%1 больше наибольшего допустимого здесь значения, %2."),
                                             QStringLiteral("%1 меньше наименьшего допустимого здесь значения, %2.")}
                               : TLimitTexts{});
    QObject::connect(box, &TBox::limitExceeded, box, [field = std::move(Field)](const QString& message) {
        QString name = field ? field().trimmed() : QString();
        if (name.endsWith(u':'))
            name.chop(1);
        MessageBox::Warning(QStringLiteral("Geodraft"), name.isEmpty() ? message : name + QStringLiteral(": ") + message);
    });
    return box;
}

} // namespace

TLimitDoubleSpinBox* NewGeodraftLimitBox(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    return NewGeodraftLimitBoxOf<TLimitDoubleSpinBox>(Parent, Name, Russian, std::move(Field));
}

TLimitSpinBox* NewGeodraftWholeLimitBox(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    return NewGeodraftLimitBoxOf<TLimitSpinBox>(Parent, Name, Russian, std::move(Field));
}
