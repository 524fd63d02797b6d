#pragma once
// A Peakview main window over the simulated device, a settings file and spectrum files in a
// temporary folder, messages recorded; and a helper that answers the next modal dialog.

#include "SimDeviceFixture.h"

#include "PeakviewMainForm.h"

#include "IniFile.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "PlotTestSpectra.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace pvtest {

class PeakviewWindow : public SimDevice
{
protected:
    void SetUp() override
    {
        SimDevice::SetUp();
        FIni = std::make_unique<TIniFile>(FDir.filePath(QStringLiteral("NIVO.INI")));
    }
    // A spectrum file of the plot's test spectrum, 1024 or more channels.
    QString SpectrumFile(const QString& Name, int Size = 1024)
    {
        const QString path = FDir.filePath(Name);
        plottest::MakeSpectrum(Size)->Save(path, stSpe);
        return path;
    }
    std::unique_ptr<TNIVOMain> Window()
    {
        auto w = std::make_unique<TNIVOMain>(*FIni, &Library());
        w->resize(1200, 760);
        w->show();
        return w;
    }
    std::unique_ptr<TIniFile> FIni;
    TMessageRecorder FMessages;
};

// Answers the next modal dialog: Act gets it, then its button of that object name is clicked.
inline void AnswerDialog(const char* Button, std::function<void(QWidget*)> Act = {})
{
    QTimer::singleShot(0, [Button, Act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        if (Act)
            Act(dialog);
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(Button));
        ASSERT_TRUE(button);
        button->click();
    });
}

} // namespace pvtest
