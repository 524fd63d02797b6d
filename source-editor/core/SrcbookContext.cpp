#include "SrcbookContext.h"

#include "SrcbookLanguage.h"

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
    if (Ini->FileName().isEmpty())
        return;
    try {
        Ini->UpdateFile();
    } catch (const std::exception& e) {
        qWarning("Srcbook: the settings cannot be written: %s", e.what());
    }
}

} // namespace srcbook
