#include "SrcbookContext.h"

#include "SrcbookLanguage.h"

#include <QFileInfo>

namespace srcbook {

QString TSrcbookContext::LanguageWord() const
{
    return TSrcbookLanguage::Name(TSrcbookLanguage::Instance().Language());
}

void TSrcbookContext::LoadRecent(TDataType type)
{
    (type == TDataType::dtGeometry ? RecentGeometries : RecentMaterials) = LoadRecentData(*Ini, type);
}

void TSrcbookContext::SaveRecent(TDataType type)
{
    SaveRecentData(type == TDataType::dtGeometry ? RecentGeometries : RecentMaterials, *Ini, type);
    Flush();
}

void TSrcbookContext::Flush()
{
    // Flushed at every change the user makes: a file that already holds everything is left alone.
    if (Ini->FileName().isEmpty() || (!Ini->Modified() && QFileInfo::exists(Ini->FileName())))
        return;
    try {
        Ini->UpdateFile();
    } catch (const std::exception& e) {
        qWarning("Srcbook: the settings cannot be written: %s", e.what());
    }
}

} // namespace srcbook
