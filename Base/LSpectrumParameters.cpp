// The name=value views over the spectrum's header parameters and plug-in parameters. Names are
// looked up without regard to case; Add stores them in upper case.

#include "LSpectrum.h"

#include "LConfigNameValue.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace {

using config_lines::IndexOfName;
using config_lines::NameOf;
using config_lines::ValueOf;

// Plug-in parameters that alter the container correction of efficiency.
bool AltersEfficiency(const QString& name)
{
    // The whole name must match, in either case: Add reports names in upper case, SetValue as the
    // caller wrote them.
    for (const char* n : {"Not cont correct", "Laiers", "Source in layer"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString TSpectrumParameters::GetCaption() const
{
    return QCoreApplication::translate("TSpectrumParameters", "Additional spectrum parameters");
}

int TSpectrumParameters::GetCount() const
{
    return static_cast<int>(List().size());
}

QString TSpectrumParameters::GetValue(const QString& Name) const
{
    // A missing name gives an empty string, so Exists is the call that tells whether the entry is
    // there.
    const int i = IndexOfName(List(), Name.toUpper());
    return i < 0 ? QString() : ValueOf(List()[i]);
}

// Setting the value an entry already holds returns before Changed, so the spectrum is not marked
// as altered for nothing.
void TSpectrumParameters::SetValue(const QString& Name, const QString& Value)
{
    QStringList& list = List();
    const int i = IndexOfName(list, Name.toUpper());
    if (i >= 0 && SameValue(ValueOf(list[i]), Value))
        return;
    config_lines::SetValueOfName(list, Name, Value);
    Changed(Name, false);
}

QString TSpectrumParameters::GetValueFromIndex(int Index) const
{
    return Index >= 0 && Index < GetCount() ? ValueOf(List()[Index]) : QString();
}

// An empty value removes the entry, and the ones after it move down: emptying index 1 of three
// leaves the former index 2 at 1. A loop that may remove entries should therefore run from the
// end.
void TSpectrumParameters::SetValueFromIndex(int Index, const QString& Value)
{
    if (Index < 0 || Index >= GetCount())
        return;
    QStringList& list = List();
    // Taken before the entry is removed or overwritten, because Changed still needs the name
    // afterwards.
    const QString name = NameOf(list[Index]);
    if (Value.isEmpty())
        list.removeAt(Index);
    else
        list[Index] = name + u'=' + Value;
    Changed(name, false);
}

QString TSpectrumParameters::GetName(int Index) const
{
    return Index >= 0 && Index < GetCount() ? NameOf(List()[Index]) : QString();
}

// A name already in the list keeps its value; SetValue is the way to replace it. An empty value
// stores no entry.
void TSpectrumParameters::Add(const QString& Name, const QString& Value)
{
    const QString upper = Name.toUpper();
    QStringList& list = List();
    if (IndexOfName(list, upper) >= 0)
        return;
    if (!Value.isEmpty())
        list << upper + u'=' + Value;
    Changed(upper, false);
}

void TSpectrumParameters::Delete(const QString& Name)
{
    QStringList& list = List();
    const int i = IndexOfName(list, Name.toUpper());
    if (i < 0)
        return;
    list.removeAt(i);
    Changed(Name, true);
}

bool TSpectrumParameters::Exists(const QString& Name) const
{
    return IndexOfName(List(), Name.toUpper()) >= 0;
}

// A null source leaves the list as it was, while an empty one clears it. Because the entries go
// through Add, names end up in upper case, empty values are dropped and the first of two equal
// names wins.
void TSpectrumParameters::Assign(const IParametersList* Source)
{
    if (!Source)
        return;
    // The entries are taken before the list is cleared: the source may be another view of this
    // very list.
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < Source->GetCount(); ++i)
        entries.emplace_back(Source->GetName(i), Source->GetValueFromIndex(i));
    Clear();
    for (const auto& [name, value] : entries)
        Add(name, value);
}

void TSpectrumParameters::Clear()
{
    List().clear();
    Changed(QString(), true);
}

// The change is recorded on the spectrum and not in the view, which is why the method can be
// const.
void TSpectrumParameters::Changed(const QString&, bool) const
{
    FSpectrum->AddChange(scParameter);
}

QString TCalcPluginParameters::GetCaption() const
{
    return QCoreApplication::translate("TSpectrumParameters", "Additional calc_plugins spectrum parameters");
}

void TCalcPluginParameters::Changed(const QString& Name, bool Deleted) const
{
    FSpectrum->AddChange(scCalcPlugins);
    if (!Deleted && AltersEfficiency(Name))
        FSpectrum->AddChange(scNeedEffUpdate);
}

std::shared_ptr<IParametersList> TSpectrum::Parameters()
{
    // The shared pointer owns only the view, which is built on a bare pointer to this spectrum, so
    // the spectrum has to outlive it.
    return std::make_shared<TSpectrumParameters>(this);
}

std::shared_ptr<IParametersList> TSpectrum::CalcParameters()
{
    return std::make_shared<TCalcPluginParameters>(this);
}

void TSpectrum::ClearParameters()
{
    // Clears the list directly and not through a view, so no scParameter change is recorded here.
    FSpeProp.clear();
}

bool TSpectrum::HasParameter(const QString& AName) const
{
    return IndexOfName(FSpeProp, AName.toUpper()) >= 0;
}
