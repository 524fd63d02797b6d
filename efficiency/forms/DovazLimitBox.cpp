#include "DovazLimitBox.h"

#include "DovazLanguage.h"
#include "LimitSpinBox.h"
#include "MessageBox.h"
#include "ObjectName.h"

namespace dovaz {

TLimitDoubleSpinBox* NewLimitBox(TDovazLanguage& language, QWidget* parent, const char* name)
{
    auto* box = Named(new TLimitDoubleSpinBox(parent), name);
    language.Bind(box, [box](const TDovazLanguage& l) { box->SetLimitTexts({l.Main().LimitAbove, l.Main().LimitBelow}); });
    QObject::connect(box, &TLimitDoubleSpinBox::limitExceeded, box, [&language](const QString& message) {
        MessageBox::Warning(language.Main().Attention, message);
    });
    return box;
}

} // namespace dovaz
