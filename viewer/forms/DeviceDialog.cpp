/*
 * Edits the settings of one acquisition channel while talking to the live device. When the dialog
 * is shown it connects through the host if no proxy is set yet, reads the device's values into
 * FParam, writes them back to learn which ones it accepts, and fills the boxes. Typing changes
 * FParam alone; the device gets the new values in Confirm(), which "Ok" runs before closing. The
 * four parameters keep one order, LLD, ULD, amplification, buffer size, and that index ties
 * labels, boxes, messages and FUnsupported together.
 */
#include "DeviceDialog.h"

#include "DialogWindow.h"
#include "LimitSpinBox.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kError = QStringLiteral("Peakview error");

} // namespace

TDevParam::TDevParam(IDeviceHost& Host, const TDeviceParam& Param, QWidget* Parent)
    : QDialog(Parent), FHost(Host), FParam(Param)
{
    setObjectName(QStringLiteral("DevParam"));
    setWindowTitle(QStringLiteral("Device parameters"));
    // Set before anything can press "Select", so there is a chooser even when SetChooser() is not
    // called.
    FChooser = [this] { return DefaultChooser(); };

    FName = Named(new QLineEdit, "DevNameEdit");
    FName->setReadOnly(true);
    FName->setMinimumWidth(260);
    auto* select = Named(new QPushButton(QStringLiteral("Select")), "SelectBtn");
    connect(select, &QPushButton::clicked, this, &TDevParam::Select);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(FName, 1);
    nameRow->addWidget(select);

    FGroup = Named(new QGroupBox(QStringLiteral("Device properties")), "DevPropGroup");
    auto* form = new QFormLayout(FGroup);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    struct Row
    {
        const char* Label;
        const char* Edit;
        int Min, Max, Step;
    };
    // The row order is the parameter index used by the arrays of this dialog; reordering the rows
    // means reordering them all.
    const Row rows[4] = {
        {"Lower level discriminator (channels) :", "LLDEdit", 0, 32767, 5},
        {"Upper level discriminator (channels) :", "ULDEdit", 0, 32767, 5},
        {"Amplification (mqV/channel) :", "AmpEdit", 0, 2147483647, 100},
        {"Buffer size (channels) :", "BufferEdit", 1, 32768, 1},
    };
    for (int i = 0; i < 4; ++i) {
        FLabels[std::size_t(i)] = new QLabel(QString::fromLatin1(rows[i].Label));
        auto* edit = Named(new TLimitSpinBox, rows[i].Edit);
        edit->setRange(rows[i].Min, rows[i].Max);
        edit->setSingleStep(rows[i].Step);
        edit->setMinimumWidth(110);
        FEdits[std::size_t(i)] = edit;
        form->addRow(FLabels[std::size_t(i)], edit);
        // A number beyond the box's limits is told, never cut to the digits that fit.
        connect(edit, &TLimitSpinBox::limitExceeded, this, [this, i](const QString& message) {
            QString label = FLabels[std::size_t(i)]->text();
            label.remove(QRegularExpression(QStringLiteral("\\s*:\\s*$")));
            MessageBox::Error(kError, label + QStringLiteral(": ") + message);
        });
        // While ShowParam() fills the boxes this must do nothing: setValue() keeps a number within
        // the box's range, and storing that would overwrite the device's own value in FParam.
        connect(edit, &QSpinBox::valueChanged, this, [this, i](int value) {
            if (FFilling)
                return;
            std::int32_t* fields[4] = {&FParam.LLD, &FParam.ULD, &FParam.Amplification, &FParam.BufferSize};
            *fields[i] = value;
        });
    }

    auto* buttons = new QDialogButtonBox;
    auto* ok = Named(buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole), "OkBtn");
    auto* cancel = Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    // Confirm() returning false leaves the dialog open, so the user can correct the values. "Ok"
    // ends with 1 and "Cancel" with 2, and ShowDeviceDialog() takes over the record on 1 alone.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Confirm())
            done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    AskBeforeDroppingChanges(*this, *ok, false, [this] { return windowTitle(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Device name :")));
    layout->addLayout(nameRow);
    layout->addWidget(FGroup);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TDevParam::showEvent(QShowEvent* Event)
{
    // Connecting waits until the dialog is shown; the constructor does not touch the device.
    QDialog::showEvent(Event);
    Activate();
}

void TDevParam::EnableGroupBox(bool Enabled)
{
    // The children are switched one by one as well, because ProbeDevice() may have disabled single
    // labels and boxes, and Qt keeps those disabled when just the group is enabled again.
    for (QWidget* child : FGroup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(Enabled);
    FGroup->setEnabled(Enabled);
}

void TDevParam::ShowParam()
{
    FFilling = true;
    const std::int32_t values[4] = {FParam.LLD, FParam.ULD, FParam.Amplification, FParam.BufferSize};
    for (int i = 0; i < 4; ++i)
        FEdits[std::size_t(i)]->setValue(values[i]);
    FFilling = false;
}

// Sets the dialog up for the stored device: without a name, a library or a connection the group is
// disabled, otherwise the device is probed. An existing proxy is used as it is.
void TDevParam::Activate()
{
    if (!DeviceNameSet(FParam.Name)) {
        EnableGroupBox(false);
        FName->setText(kDeviceNotAssigned);
        return;
    }
    if (!FHost.Proxy()) {
        if (!FHost.DeviceApi()) {
            EnableGroupBox(false);
            FName->setText(FParam.Name);
            return;
        }
        try {
            FHost.SetProxy(std::make_shared<TTract>(*FHost.DeviceApi(), FParam.Name));
        } catch (const EANSIError&) {
            // An EANSIError while connecting is passed over without a message; the name and the
            // disabled group show the state.
            FName->setText(FParam.Name);
            EnableGroupBox(false);
            return;
        } catch (const std::exception& e) {
            FName->setText(FParam.Name);
            EnableGroupBox(false);
            MessageBox::Error(QStringLiteral("Peakview"), QString::fromUtf8(e.what()));
            return;
        }
    }
    FName->setText(FParam.Name);
    ProbeDevice();
}

void TDevParam::ProbeDevice()
{
    const std::shared_ptr<TTract> tract = FHost.Proxy();
    if (!tract)
        return;
    EnableGroupBox(true);
    // The device's present values, where it tells them; the record's otherwise.
    std::int32_t value = 0;
    if (tract->GetLLD(&value) == tcOk)
        FParam.LLD = value;
    if (tract->GetULD(&value) == tcOk)
        FParam.ULD = value;
    if (tract->GetAmplification(&value) == tcOk)
        FParam.Amplification = value;
    if (tract->GetBufferSize(&value) == tcOk)
        FParam.BufferSize = value;
    // Writing the values back shows which parameters the device takes. Braces evaluate from left
    // to right, so the order of the writes is LLD, ULD, amplification, buffer size.
    const int written[4] = {tract->SetLLD(FParam.LLD), tract->SetULD(FParam.ULD),
                            tract->SetAmplification(FParam.Amplification), tract->SetBufferSize(FParam.BufferSize)};
    ShowParam();
    for (int i = 0; i < 4; ++i) {
        const bool ok = written[i] == tcOk;
        // Confirm() skips the parameters marked here, and their rows stay grey.
        FUnsupported[std::size_t(i)] = !ok;
        FLabels[std::size_t(i)]->setEnabled(ok);
        FEdits[std::size_t(i)]->setEnabled(ok);
    }
}

std::optional<QString> TDevParam::DefaultChooser()
{
    const QStringList resources = FHost.DeviceResources();
    // No value and an empty name mean different things to Select(): the first reports an error,
    // the second, after "Cancel", leaves everything unchanged.
    if (resources.isEmpty())
        return std::nullopt;
    QInputDialog chooser(this);
    chooser.setObjectName(QStringLiteral("ResourceChooser"));
    chooser.setWindowTitle(QStringLiteral("Select device"));
    chooser.setLabelText(QStringLiteral("Acquisition resources :"));
    chooser.setComboBoxItems(resources);
    chooser.setComboBoxEditable(false);
    chooser.setOption(QInputDialog::UseListViewForComboBoxItems);
    if (resources.contains(FParam.Name))
        chooser.setTextValue(FParam.Name);
    if (chooser.exec() != QDialog::Accepted)
        return QString();
    return chooser.textValue();
}

void TDevParam::Select()
{
    const std::optional<QString> chosen = FChooser();
    if (!chosen) {
        MessageBox::Error(kError, QStringLiteral("Error creating SCAR select resource dialog!"));
        return;
    }
    if (chosen->isEmpty()) {
        // Nothing chosen: the device and its parameters stay as they were.
        return;
    }
    FParam.Name = *chosen;
    // The old proxy is given up before the new one is opened, so the host ends its polling first,
    // and a failed connection leaves no proxy behind.
    FHost.SetProxy(nullptr);
    FName->setText(FParam.Name);
    if (!FHost.DeviceApi()) {
        EnableGroupBox(false);
        return;
    }
    try {
        FHost.SetProxy(std::make_shared<TTract>(*FHost.DeviceApi(), FParam.Name));
    } catch (const std::exception&) {
        MessageBox::Error(kError, QStringLiteral("Cannot connect to device %1!").arg(FParam.Name));
        EnableGroupBox(false);
        return;
    }
    ProbeDevice();
}

bool TDevParam::Confirm()
{
    const std::shared_ptr<TTract> tract = FHost.Proxy();
    // With no connection or no name there is nothing to write, and "Ok" just stores the record.
    if (!tract || !DeviceNameSet(FParam.Name))
        return true;
    // The values the device may take, checked before any reaches it; a refused buffer size is the
    // device's own.
    TDeviceParam checked = FParam;
    if (FUnsupported[3])
        checked.BufferSize = tract->BufferSize();
    if (const QString why = ValidateDeviceParam(checked); !why.isEmpty()) {
        MessageBox::Error(kError, why);
        return false;
    }
    const char* messages[4] = {"Error setting LLD value!", "Error setting ULD value!",
                               "Error setting amplification value!", "Error setting buffer size!"};
    bool failed = false;
    // One refused write does not stop the rest: each failure gets its own message, and the dialog
    // then stays open with the accepted values already in the device.
    for (int i = 0; i < 4; ++i) {
        if (FUnsupported[std::size_t(i)])
            continue;
        int code = tcOk;
        switch (i) {
        case 0:
            code = tract->SetLLD(FParam.LLD);
            break;
        case 1:
            code = tract->SetULD(FParam.ULD);
            break;
        case 2:
            code = tract->SetAmplification(FParam.Amplification);
            break;
        case 3:
            code = tract->SetBufferSize(FParam.BufferSize);
            break;
        }
        if (code != tcOk) {
            MessageBox::Error(kError, QString::fromLatin1(messages[i]));
            failed = true;
        }
    }
    return !failed;
}

int ShowDeviceDialog(IDeviceHost& Host, TDeviceParam& Param, QWidget* Parent)
{
    TDevParam dialog(Host, Param, Parent);
    const int result = dialog.exec();
    if (result == 1)
        Param = dialog.Param();
    return result;
}
